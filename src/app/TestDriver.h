#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QSocketNotifier;

// The test seam of tests/reliability: with KUNDORA_TEST_DRIVER=1 in its environment the program
// takes commands on stdin, one a line, and answers each on stdout with one line that begins
// with "ok" or "error". Without that variable nothing of this exists. Arguments are
// percent-encoded, so any text (NUL, line breaks, blanks) passes.
//   windows                     the objectNames of the visible top-level windows
//   trigger NAME                triggers the menu entry (QAction) of that name, after answering
//   click NAME                  clicks the visible button of that name, after answering
//   text NAME VALUE             sets the text of the visible line edit (or editable combo box)
//                               of that name
//   type NAME VALUE             types the text key by key over the visible box of that name
//   enter NAME                  presses Return in the visible widget of that name, after answering
//   choose NAME INDEX           picks that entry of the visible combo box
//   get NAME                    the text of the visible line edit, combo box, date box, label or
//                               button of that name
//   pick NAME COLUMN TEXT       selects the first row of the visible item view whose cell in the
//                               column shows the text
//   row NAME ROW                selects that row of the visible item view
//   box                         the text of the message box shown, if any
//   details                     the text under the shown message box's Details, if any
//   answer BUTTON               presses the box's button (Ok, Yes, No, Cancel), after answering
//   gaps                        the longest pause in ms of a 10 ms timer on the window's thread
//                               since the last "gaps", and how many pauses exceeded 100 ms
//   quit                        closes every window, after answering
// Answering first matters where the command opens a modal dialog: its event loop keeps reading.
class TestDriver : public QObject
{
    Q_OBJECT

public:
    // Starts the driver when the environment asks for it; otherwise does nothing.
    static void startIfRequested();

private:
    TestDriver();
    void readInput();
    void handle(const QByteArray &line);
    void tick();

    QSocketNotifier *m_input = nullptr;
    QByteArray m_pending;
    QTimer m_heartbeat;
    QElapsedTimer m_sinceTick;
    qint64 m_longestGap = 0;
    int m_longGaps = 0;
};
