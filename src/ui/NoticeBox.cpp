/*
 * Builds a small waiting dialog with an icon, a wrapping label and, if a callback is given, a
 * button below. make() does not show the dialog; that is left to the caller. setText() finds the
 * label by its object name, so the name must stay the same in both functions.
 */
#include "ui/NoticeBox.h"

#include "ui/Twips.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace NoticeBox {

QDialog *make(const QString &objectName, const std::function<void()> &cancel)
{
    // A modal dialog goes first, so that the box lies over it and not over the window behind. With
    // neither, the box has no parent.
    QWidget *parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    auto *dialog = new QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(QStringLiteral("Kundora"));
    // Closing deletes the dialog, hiding does not; a plain pointer to it must not be used after
    // the close.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *icon = new QLabel(dialog);
    const int size = dialog->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, dialog);
    icon->setPixmap(dialog->style()
                        ->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, dialog)
                        .pixmap(size));
    auto *label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("lblWarten"));
    label->setWordWrap(true);
    label->setMinimumWidth(Twips::toPixels(4800));
    auto *text = new QHBoxLayout;
    text->addWidget(icon, 0, Qt::AlignTop);
    text->addWidget(label, 1);
    auto *layout = new QVBoxLayout(dialog);
    layout->addLayout(text);
    if (cancel) {
        auto *button = new QPushButton(QStringLiteral("Abbrechen"), dialog);
        button->setObjectName(QStringLiteral("cmdAbbrechen"));
        // Push buttons in a QDialog are auto-default, so without this a stray Return could cancel
        // the step.
        button->setAutoDefault(false);
        // A click runs the callback and nothing else: the dialog stays open unless the callback
        // closes it.
        QObject::connect(button, &QPushButton::clicked, button, cancel);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(button);
        layout->addLayout(buttons);
    }
    return dialog;
}

void setText(QDialog &box, const QString &text)
{
    box.findChild<QLabel *>(QStringLiteral("lblWarten"))->setText(text);
}

} // namespace NoticeBox
