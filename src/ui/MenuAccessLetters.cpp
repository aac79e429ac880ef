/*
 * Filters a menu's key presses before the menu sees them. A typed letter or digit is looked up
 * among the further access letters of the entries; if it names a single enabled entry, that entry
 * is made active and a Return key is sent to the menu, otherwise the key goes on to Qt. The filter
 * is a child of the menu and is deleted with it.
 */
#include "ui/MenuAccessLetters.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>

namespace {

class LetterFilter : public QObject
{
public:
    explicit LetterFilter(QMenu *menu)
        : QObject(menu)
        , m_menu(menu)
    { }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_menu || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Shift, Alt and the keypad make no difference; with Ctrl or Meta the key is left to the
        // menu.
        if (key->modifiers() & ~(Qt::ShiftModifier | Qt::AltModifier | Qt::KeypadModifier))
            return false;
        const QString text = key->text();
        if (text.size() != 1 || !text.at(0).isLetterOrNumber())
            return false;
        QAction *entry = onlyEntryWith(text.at(0).toLower());
        if (!entry)
            return false;
        // Qt's own path from here: the menus close, then the entry is triggered.
        m_menu->setActiveAction(entry);
        // This event passes through the filter again, but it carries no text and so goes on to the
        // menu.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(m_menu, &enter);
        return true;
    }

private:
    // Null if the letter comes first in some entry, if two entries have it as a further letter, or
    // if its one entry is disabled. With "&Open &File" and "&Find", "f" gives null, as it is the
    // first letter of the second. Disabled entries still claim their letters; hidden ones do not.
    QAction *onlyEntryWith(QChar letter) const
    {
        QAction *found = nullptr;
        for (QAction *action : m_menu->actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            const QList<QChar> letters = MenuAccessLetters::letters(action->text());
            if (letters.isEmpty())
                continue;
            if (letters.first() == letter)
                return nullptr;
            if (letters.contains(letter)) {
                if (found)
                    return nullptr;
                found = action;
            }
        }
        return found && found->isEnabled() ? found : nullptr;
    }

    QMenu *m_menu;
};

} // namespace

namespace MenuAccessLetters {

void install(QMenu *menu)
{
    menu->installEventFilter(new LetterFilter(menu));
}

QList<QChar> letters(const QString &caption)
{
    QList<QChar> found;
    // "A&&B &Cd&e" gives c and e: the "&&" is skipped as a pair. The bound keeps a lone "&" at the
    // end from reading past the caption.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != u'&')
            continue;
        ++i;
        if (caption.at(i) != u'&')
            found.append(caption.at(i).toLower());
    }
    return found;
}

} // namespace MenuAccessLetters
