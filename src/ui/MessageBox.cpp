#include "ui/MessageBox.h"

#include <QApplication>

namespace {

struct TestState
{
    bool enabled = false;
    QList<QMessageBox::StandardButton> answers;
    QList<MessageBox::Record> shown;
};

TestState &testState()
{
    static TestState state;
    return state;
}

} // namespace

void MessageBox::information(QWidget *parent, const QString &text, const QString &title, QMessageBox::Icon icon)
{
    show(parent, title, text, icon, QMessageBox::Ok, QMessageBox::Ok);
}

void MessageBox::error(QWidget *parent, const QString &text, const QString &title)
{
    show(parent, title, text, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok);
}

QMessageBox::StandardButton MessageBox::question(QWidget *parent, const QString &text, const QString &title,
                                                 QMessageBox::StandardButton defaultButton)
{
    return show(parent, title, text, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, defaultButton);
}

void MessageBox::setTestMode(bool enabled)
{
    testState() = TestState();
    testState().enabled = enabled;
}

void MessageBox::setNextAnswer(QMessageBox::StandardButton answer)
{
    testState().answers.append(answer);
}

QList<MessageBox::Record> MessageBox::takeShown()
{
    return std::exchange(testState().shown, {});
}

QMessageBox::StandardButton MessageBox::show(QWidget *parent, const QString &title, const QString &text,
                                             QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton)
{
    const QString caption = title.isEmpty() ? QStringLiteral("Kundora") : title;
    TestState &state = testState();
    if (state.enabled) {
        state.shown.append({ caption, text, icon, buttons, defaultButton });
        return state.answers.isEmpty() ? defaultButton : state.answers.takeFirst();
    }
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    box.setObjectName(QStringLiteral("MessageBox"));
    return QMessageBox::StandardButton(box.exec());
}
