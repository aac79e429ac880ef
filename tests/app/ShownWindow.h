#pragma once

#include "app/frmMain.h"
#include "customerlist/CustomerListFirstLoad.h"
#include "customerlist/CustomerListModel.h"
#include "customerlist/InteropUserControl.h"

#include <QAction>
#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <memory>

// The main window as the program shows it at start.
class ShownWindow
{
public:
    // readAhead: the list's first page is read while the window is built, as at the
    // program's start.
    explicit ShownWindow(const ConnectionSetting &setting, bool readAhead = false)
        : window(setting,
            readAhead
                ? std::make_unique<CustomerListFirstLoad>(setting, CustomerListModel::PageSize)
                : nullptr)
    {
        window.show();
        window.activateWindow();
    }

    // On screen, and the list has reached its database (a server is reached in the background).
    bool ready()
    {
        return QTest::qWaitForWindowActive(&window)
            && QTest::qWaitFor([this] { return !window.customerList()->isConnecting(); }, 20'000);
    }
    // Ready, and the list holds a connection of its own, which a list shown from the page read
    // at the start does without until it reads again.
    bool readyAndConnected()
    {
        if (!ready())
            return false;
        window.customerList()->LoadCustomers();
        return ready();
    }
    QTableView *list() const { return window.findChild<QTableView *>(QStringLiteral("lvwKunden")); }
    QAction *entry(const QString &name) const { return window.findChild<QAction *>(name); }

    // The surnames as the rows of the list show them, top to bottom.
    QStringList visibleNames() const
    {
        QStringList names;
        const QAbstractItemModel *model = list()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names.append(model->index(row, CustomerListModel::Name).data().toString());
        return names;
    }

    void clickHeader(int column) const
    {
        QHeaderView *header = list()->horizontalHeader();
        const QPoint centre(
            header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
    }

    frmMain window;
};
