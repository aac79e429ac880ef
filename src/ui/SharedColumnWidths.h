#pragma once

#include <QList>
#include <QObject>

class QAbstractItemView;
class QHeaderView;
class QWidget;

// Keeps a list's columns at their minimum widths, and when the list is wider than they need,
// shares the rest among them in proportion to those widths (ColumnShares): an enlarged window
// shows more of each column instead of an empty strip beside the last one. Owned by the view.
class SharedColumnWidths : public QObject
{
    Q_OBJECT

public:
    SharedColumnWidths(QAbstractItemView *view, QHeaderView *header, QList<int> minimums);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void share();

    QWidget *m_viewport;
    QHeaderView *m_header;
    QList<int> m_minimums;
};
