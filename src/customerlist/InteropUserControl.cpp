#include "customerlist/InteropUserControl.h"

#include "customerlist/ColumnShares.h"
#include "customerlist/CustomerListDelegate.h"
#include "customerlist/CustomerListFirstLoad.h"
#include "customerlist/CustomerListModel.h"
#include "data/Connection.h"

#include <QAction>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QThread>

#include <algorithm>
#include <utility>

namespace {

// Opening a connection to a server that does not answer can take a while.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// Typical contents of each column, so that the widths follow the font in use.
const char *const ColumnSamples[CustomerListModel::ColumnCount] = { "Lindemann", "Sabine",
    "Bahnhofstraße", "00000", "Düsseldorf", "00.00.0000", "000000/00000", "0000000" };

// Fixed heights: the view never has to measure rows it has not fetched.
int rowHeightFor(const QFontMetrics &metrics)
{
    return metrics.height() + 6;
}

// A typical text of the column with the margins the style draws around it, or the title as the
// header needs it, whichever is wider.
int columnWidthFor(const QTableView *view, int column)
{
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const int text
        = view->fontMetrics().horizontalAdvance(QString::fromUtf8(ColumnSamples[column]));
    return std::max(text + 2 * margin + 2, view->horizontalHeader()->sectionSizeHint(column));
}

// The widths the user gave columns by dragging their header borders, 0 for the others.
const QString WidthsSetting = QStringLiteral("Kundenliste/Spaltenbreiten");

QList<int> readUserWidths()
{
    const QStringList stored = QSettings().value(WidthsSetting).toStringList();
    QList<int> widths(CustomerListModel::ColumnCount, 0);
    for (qsizetype column = 0; column < std::min(stored.size(), widths.size()); ++column)
        widths[column] = std::max(stored.at(column).toInt(), 0);
    return widths;
}

void saveUserWidths(const QList<int> &widths)
{
    QSettings settings;
    if (std::all_of(widths.cbegin(), widths.cend(), [](int width) { return width <= 0; })) {
        settings.remove(WidthsSetting);
        return;
    }
    QStringList stored;
    for (const int width : widths)
        stored.append(QString::number(width));
    settings.setValue(WidthsSetting, stored);
}

// Paints with the model's brief page reads, so that a database that makes a page wait never
// holds up a paint; the rows come with a later one.
class CustomerTable : public QTableView
{
public:
    CustomerTable(const CustomerListModel &model, QWidget *parent)
        : QTableView(parent)
        , m_model(model)
    { }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const CustomerListModel::Painting painting(m_model);
        QTableView::paintEvent(event);
    }

private:
    const CustomerListModel &m_model;
};

} // namespace

InteropUserControl::InteropUserControl(QWidget *parent)
    : QWidget(parent)
    , m_model(new CustomerListModel(this))
    , m_filter(new QLineEdit(this))
    , m_count(new QLabel(this))
    , m_pages(new QStackedWidget(this))
    , m_view(new CustomerTable(*m_model, m_pages))
    , m_failure(new QLabel(m_pages))
    , m_details(new QLabel(m_pages))
    , m_showDetails(new QPushButton(tr("&Details anzeigen"), m_pages))
    , m_retry(new QPushButton(tr("&Erneut versuchen"), m_pages))
    , m_chooseOther(new QPushButton(tr("&Andere Datenbank wählen..."), m_pages))
    , m_connecting(new QLabel(m_pages))
    , m_emptyHint(new QLabel(m_view->viewport()))
{
    m_filter->setObjectName(QStringLiteral("txtFilter"));
    m_filter->setPlaceholderText(tr("Suchen nach Name, Vorname, Ort oder Kd.-Nr. …"));
    m_filter->setClearButtonEnabled(true);
    m_filter->installEventFilter(this);
    m_count->setObjectName(QStringLiteral("lblAnzahl"));
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for the longest count, so the filter field keeps its size while one types.
    m_count->setMinimumWidth(m_count->fontMetrics().horizontalAdvance(
        tr("%1 von %2 Kunden").arg(QStringLiteral("00.000"), QStringLiteral("00.000"))));

    m_view->setObjectName(QStringLiteral("lvwKunden"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(new CustomerListDelegate(m_view));
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setAlternatingRowColors(true);
    m_view->setWordWrap(false);
    m_view->setShowGrid(false);
    m_view->installEventFilter(this);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, &InteropUserControl::requestMenu);
    QHeaderView *rows = m_view->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(rowHeightFor(m_view->fontMetrics()));
    QHeaderView *columns = m_view->horizontalHeader();
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The columns share the list's width among themselves (shareColumnWidths).
    columns->setStretchLastSection(false);
    // Only the sorted column's title needs room for the arrow; with it on every column the
    // list would not fit the window's first width.
    for (int column = 0; column < CustomerListModel::ColumnCount; ++column)
        m_minimumWidths.append(columnWidthFor(m_view, column));
    columns->setSortIndicator(m_model->sortColumn(), m_model->sortOrder());
    m_view->setSortingEnabled(true);
    for (int column = 0; column < CustomerListModel::ColumnCount; ++column)
        m_sortedMinimumWidths.append(columnWidthFor(m_view, column));
    connect(
        columns, &QHeaderView::sortIndicatorChanged, this, &InteropUserControl::shareColumnWidths);
    m_userWidths = readUserWidths();
    m_headerViewport = columns->viewport();
    m_listViewport = m_view->viewport();
    m_headerViewport->installEventFilter(this);
    m_listViewport->installEventFilter(this);
    connect(columns, &QHeaderView::sectionResized, this, &InteropUserControl::sectionResized);
    connect(m_model, &QAbstractItemModel::modelReset, this, &InteropUserControl::shareColumnWidths);
    auto *resetWidths = new QAction(tr("Spaltenbreiten &zurücksetzen"), columns);
    resetWidths->setObjectName(QStringLiteral("mnuSpaltenbreitenZuruecksetzen"));
    connect(resetWidths, &QAction::triggered, this, [this] {
        m_userWidths.fill(0);
        saveUserWidths(m_userWidths);
        shareColumnWidths();
    });
    columns->addAction(resetWidths);
    columns->setContextMenuPolicy(Qt::ActionsContextMenu);
    shareColumnWidths();

    // On an empty database the list says what to do, in the room the rows would take.
    m_emptyHint->setObjectName(QStringLiteral("lblLeer"));
    m_emptyHint->setText(tr("Noch keine Kunden. Strg+N legt einen an; Datei › Testdaten "
                            "generieren füllt die Datenbank mit Demodaten."));
    m_emptyHint->setWordWrap(true);
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->setTextFormat(Qt::PlainText);
    m_emptyHint->hide();
    auto *hintLayout = new QVBoxLayout(m_view->viewport());
    hintLayout->setContentsMargins(24, 24, 24, 24);
    hintLayout->addWidget(m_emptyHint);

    m_failure->setObjectName(QStringLiteral("lblFehler"));
    m_failure->setWordWrap(true);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_retry->setObjectName(QStringLiteral("cmdErneutVersuchen"));
    m_chooseOther->setObjectName(QStringLiteral("cmdAndereDatenbank"));
    // The database's own text, for whoever looks after the server; hidden until asked for.
    m_details->setObjectName(QStringLiteral("lblDetails"));
    m_details->setWordWrap(true);
    m_details->setAlignment(Qt::AlignCenter);
    m_details->setTextFormat(Qt::PlainText);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_details->setForegroundRole(QPalette::PlaceholderText);
    m_details->hide();
    m_showDetails->setObjectName(QStringLiteral("cmdDetails"));
    // Wide enough for either caption, so the button keeps its size when it toggles.
    m_showDetails->setText(tr("&Details ausblenden"));
    const int hideWidth = m_showDetails->sizeHint().width();
    m_showDetails->setText(tr("&Details anzeigen"));
    m_showDetails->setMinimumWidth(std::max(hideWidth, m_showDetails->sizeHint().width()));
    m_failure->setTextFormat(Qt::PlainText);
    m_connecting->setObjectName(QStringLiteral("lblVerbinden"));
    m_connecting->setAlignment(Qt::AlignCenter);
    m_connecting->setTextFormat(Qt::PlainText);
    auto *failurePage = new QWidget(m_pages);
    failurePage->setObjectName(QStringLiteral("pgFehler"));
    auto *icon = new QLabel(failurePage);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(
        style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(iconSize));
    auto *failureLayout = new QVBoxLayout(failurePage);
    failureLayout->setContentsMargins(24, 12, 24, 12);
    failureLayout->addStretch();
    failureLayout->addWidget(icon, 0, Qt::AlignHCenter);
    failureLayout->addSpacing(8);
    failureLayout->addWidget(m_failure);
    failureLayout->addSpacing(8);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_retry);
    buttons->addWidget(m_chooseOther);
    buttons->addStretch();
    failureLayout->addLayout(buttons);
    // On a row of its own, so that a narrow window still has room for the three buttons.
    failureLayout->addWidget(m_showDetails, 0, Qt::AlignHCenter);
    failureLayout->addSpacing(8);
    failureLayout->addWidget(m_details);
    failureLayout->addStretch();
    m_pages->addWidget(m_view);
    m_pages->addWidget(failurePage);
    m_pages->addWidget(m_connecting);

    auto *top = new QHBoxLayout;
    top->addWidget(m_filter, 1);
    top->addSpacing(8);
    top->addWidget(m_count);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    layout->addLayout(top);
    layout->addWidget(m_pages, 1);
    setFocusProxy(m_view);

    m_filterDelay.setSingleShot(true);
    m_filterDelay.setInterval(FilterDelayMs);
    // a list not on screen gets its count all the same
    m_afterPaintDelay.setSingleShot(true);
    m_afterPaintDelay.setInterval(AfterPaintMs);
    connect(&m_afterPaintDelay, &QTimer::timeout, this, &InteropUserControl::runAfterPaint);
    connect(&m_filterDelay, &QTimer::timeout, this, &InteropUserControl::applyFilter);
    connect(m_filter, &QLineEdit::textChanged, this, [this] { m_filterDelay.start(); });
    connect(m_model, &CustomerListModel::loaded, this, [this] {
        m_endWhenCounted.reset();
        showList();
        updateCount();
        updateSortIndicator();
    });
    connect(m_model, &CustomerListModel::totalChanged, this, [this] {
        updateCount();
        if (const auto modifiers = std::exchange(m_endWhenCounted, std::nullopt))
            QCoreApplication::postEvent(
                m_view, new QKeyEvent(QEvent::KeyPress, Qt::Key_End, *modifiers));
    });
    connect(m_model, &CustomerListModel::loadFailed, this, &InteropUserControl::showFailure);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        &InteropUserControl::reportCurrent);
    connect(m_retry, &QPushButton::clicked, this, &InteropUserControl::LoadCustomers);
    connect(m_chooseOther, &QPushButton::clicked, this,
        [this] { Q_EMIT OtherDatabaseRequested(m_chooseOther); });
    connect(m_showDetails, &QPushButton::clicked, this, [this] {
        m_details->setVisible(!m_details->isVisible());
        m_showDetails->setText(
            m_details->isVisible() ? tr("&Details ausblenden") : tr("&Details anzeigen"));
    });
    connect(m_view, &QAbstractItemView::doubleClicked, this, &InteropUserControl::activate);
}

InteropUserControl::~InteropUserControl()
{
    // An attempt under way ends by itself within the connection time limit.
    if (m_probe)
        m_probe->wait();
}

void InteropUserControl::setConnectionString(const ConnectionSetting &setting)
{
    if (setting == m_setting)
        return;
    m_setting = setting;
    // Rows of the old database must not stay on show under the new setting.
    m_model->close();
    m_count->clear();
    m_emptyHint->hide();
}

void InteropUserControl::LoadCustomers()
{
    m_filterDelay.stop();
    // An attempt under way loads when it is done.
    if (isConnecting())
        return;
    if (!m_setting.isEmbedded() && !m_model->isLoaded()) {
        startProbe();
        return;
    }
    loadNow();
}

void InteropUserControl::loadNow()
{
    const WaitCursor waitCursor;
    m_model->setFilter(m_filter->text().trimmed());
    m_model->load(m_setting);
}

void InteropUserControl::LoadCustomersFrom(std::unique_ptr<CustomerListFirstLoad> firstLoad)
{
    if (!firstLoad || firstLoad->setting() != m_setting || isConnecting() || m_model->isLoaded()) {
        if (firstLoad)
            firstLoad.release()->deleteWhenDone();
        LoadCustomers();
        return;
    }
    m_filterDelay.stop();
    m_firstLoad = std::move(firstLoad);
    if (m_firstLoad->isFinished()) {
        firstLoadDone();
        return;
    }
    showConnecting();
    connect(m_firstLoad.get(), &CustomerListFirstLoad::finished, this,
        &InteropUserControl::firstLoadDone);
    // A database that keeps it waiting gets the notice, and its "Abbrechen", as any step.
    m_firstLoad->watch();
}

void InteropUserControl::firstLoadDone()
{
    // It may be the sender of the signal that brought us here, so it goes once that is over,
    // or with this control at the latest; one that still counts goes once it has counted, one
    // given up once its thread has ended.
    CustomerListFirstLoad *firstLoad = m_firstLoad.release();
    firstLoad->setParent(this);
    if (firstLoad->setting() != m_setting) {
        firstLoad->deleteWhenDone();
        LoadCustomers();
        return;
    }
    if (const std::exception_ptr error = firstLoad->error()) {
        firstLoad->deleteWhenDone();
        const CustomerListModel::Failure failure = CustomerListModel::failureOf(error);
        showFailure(failure.message, failure.details);
        return;
    }
    m_model->setFilter(m_filter->text().trimmed());
    m_model->load(m_setting, firstLoad->takeFirstPage(), CustomerListFirstLoad::Sort,
        CustomerListFirstLoad::Order);
    if (!m_model->isCounting()) {
        firstLoad->deleteWhenDone();
        return;
    }
    const auto counted = [this, firstLoad] {
        // a list loaded anew since has its own count, and drops this one
        m_model->setLateTotal(firstLoad->total());
        firstLoad->deleteWhenDone();
    };
    // The count of a large table makes the view keep a section of its row header for every
    // row, which the first paint need not wait for.
    const auto afterPaint = [this, counted] {
        m_afterPaint = counted;
        m_afterPaintDelay.start();
    };
    if (firstLoad->waitForCount(0))
        afterPaint();
    else
        connect(firstLoad, &CustomerListFirstLoad::counted, this, afterPaint);
}

void InteropUserControl::runAfterPaint()
{
    m_afterPaintDelay.stop();
    if (const std::function<void()> step = std::exchange(m_afterPaint, nullptr))
        step();
}

void InteropUserControl::showConnecting()
{
    if (m_setting.isEmbedded()) {
        m_connecting->setText(tr("Öffne %1 …").arg(m_setting.description()));
    } else {
        m_connecting->setText(tr("Verbinde mit %1 …").arg(m_setting.serverDescription()));
    }
    m_count->clear();
    m_filter->setEnabled(false);
    m_pages->setCurrentWidget(m_connecting);
}

void InteropUserControl::startProbe()
{
    showConnecting();

    // A connection belongs to the thread that made it: this one only finds out whether the
    // server answers, then the list opens its own.
    const ConnectionSetting setting = m_setting;
    m_probe.reset(QThread::create([this, setting] {
        CustomerListModel::Failure failure;
        try {
            Connection probe(setting);
            probe.close();
        } catch (...) {
            failure = CustomerListModel::failureOf(std::current_exception());
        }
        QMetaObject::invokeMethod(
            this,
            [this, setting, failure] { probeDone(setting, failure.message, failure.details); },
            Qt::QueuedConnection);
    }));
    m_probe->start();
}

void InteropUserControl::probeDone(
    const ConnectionSetting &setting, const QString &message, const QString &details)
{
    m_probe->wait();
    m_probe.reset();
    if (setting != m_setting) {
        LoadCustomers();
        return;
    }
    if (!message.isEmpty()) {
        showFailure(message, details);
        return;
    }
    loadNow();
}

bool InteropUserControl::LoadCustomersAndSelect(qint32 key, qint32 removed)
{
    // The row is needed now, so this load does not go to the background.
    m_filterDelay.stop();
    // After the editor the customer is mostly where the selection was.
    const int near = selectedRow();
    std::optional<int> row;
    {
        const WaitCursor waitCursor;
        m_model->setFilter(m_filter->text().trimmed());
        row = m_model->reloadAndFind(m_setting, key, removed, near);
    }
    if (!row && m_model->isLoaded() && !m_model->filter().isEmpty()) {
        m_filter->clear();
        m_filterDelay.stop();
        loadNow();
        row = m_model->rowOfKey(key);
    }
    if (!row)
        return false;
    const QModelIndex index = m_model->index(*row, std::max(m_view->currentIndex().column(), 0));
    m_view->setCurrentIndex(index);
    m_view->scrollTo(index);
    return true;
}

int InteropUserControl::selectedRow() const
{
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

std::optional<CustomerRow> InteropUserControl::selectedCustomer() const
{
    const int row = selectedRow();
    return row < 0 ? std::nullopt : m_model->customerAt(row);
}

qint32 InteropUserControl::neighbourOfSelected() const
{
    const int row = selectedRow();
    if (row < 0)
        return 0;
    for (const int neighbour : { row + 1, row - 1 }) {
        if (const auto customer = m_model->customerAt(neighbour))
            return customer->id;
    }
    return 0;
}

void InteropUserControl::activate(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    if (const auto row = m_model->customerAt(index.row()))
        Q_EMIT CustomerActivated(Customer { row->id, row->nachname, row->vorname });
}

void InteropUserControl::requestMenu(const QPoint &pos)
{
    // The menu key gives the current row's place; a click, the row under the pointer.
    const QModelIndex index = m_view->indexAt(pos);
    if (!index.isValid())
        return;
    if (m_view->currentIndex().row() != index.row())
        m_view->setCurrentIndex(index);
    reportCurrent(m_view->currentIndex());
    if (const auto row = m_model->customerAt(index.row()))
        Q_EMIT CustomerMenuRequested(Customer { row->id, row->nachname, row->vorname },
            m_view->viewport()->mapToGlobal(pos));
}

void InteropUserControl::showInOrder(const QList<qint32> &keys)
{
    const WaitCursor waitCursor;
    // A list that could not be loaded before gets its chance now; the order is then shown
    // under the filter as typed so far.
    m_filterDelay.stop();
    m_model->setFilter(m_filter->text().trimmed());
    if (!m_model->isLoaded())
        m_model->load(m_setting);
    m_model->showInOrder(keys);
}

void InteropUserControl::updateSortIndicator()
{
    // No column is the sort key while an order of its own is shown; a click on any header
    // then sorts by that column.
    QHeaderView *columns = m_view->horizontalHeader();
    if (m_model->hasExplicitOrder())
        columns->setSortIndicator(-1, Qt::AscendingOrder);
    else
        columns->setSortIndicator(m_model->sortColumn(), m_model->sortOrder());
}

void InteropUserControl::applyFilter()
{
    // The selected customer stays selected while the filter still shows it.
    const std::optional<CustomerRow> selected = selectedCustomer();
    m_model->setFilter(m_filter->text().trimmed());
    if (!selected)
        return;
    if (const std::optional<int> row = m_model->rowOfKey(selected->id)) {
        const QModelIndex index = m_model->index(*row, 0);
        m_view->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_view->scrollTo(index);
    }
}

void InteropUserControl::showList()
{
    m_filter->setEnabled(true);
    m_pages->setCurrentWidget(m_view);
}

void InteropUserControl::showFailure(const QString &message, const QString &details)
{
    m_failure->setText(
        tr("Die Kundenliste kann nicht geladen werden: %1").arg(message.simplified()));
    m_details->setText(details);
    m_details->hide();
    m_showDetails->setText(tr("&Details anzeigen"));
    m_showDetails->setVisible(!details.isEmpty());
    m_count->clear();
    m_filter->setEnabled(false);
    m_pages->setCurrentIndex(1);
}

void InteropUserControl::updateCount()
{
    const QLocale locale;
    const qint32 shown = m_model->rowCount();
    const qint32 total = m_model->totalCount();
    m_emptyHint->setVisible(total == 0);
    // While the filter's rows are counted their number is not known: the page's would mislead.
    if (!m_model->filter().isEmpty())
        m_count->setText(
            tr("%1 von %2 Kunden")
                .arg(m_model->isCountingFound() ? QStringLiteral("…") : locale.toString(shown),
                    locale.toString(total)));
    else if (shown == 0)
        m_count->clear(); // the list itself says so
    else if (shown == 1)
        m_count->setText(tr("1 Kunde"));
    else
        m_count->setText(tr("%1 Kunden").arg(locale.toString(shown)));
}

void InteropUserControl::reportCurrent(const QModelIndex &current)
{
    if (!current.isValid())
        return;
    // A view that gains focus makes its first row current without selecting it; the row the
    // user is told about must be the highlighted one.
    QItemSelectionModel *selection = m_view->selectionModel();
    if (!selection->isRowSelected(current.row(), QModelIndex()))
        selection->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (const auto row = m_model->customerAt(current.row()))
        Q_EMIT CustomerSelected(Customer { row->id, row->nachname, row->vorname });
}

void InteropUserControl::shareColumnWidths()
{
    QList<int> minimums;
    for (int column = 0; column < CustomerListModel::ColumnCount; ++column)
        minimums.append(columnMinimumWidth(column));
    const QList<int> widths
        = ColumnShares::widths(minimums, m_userWidths, m_view->viewport()->width());
    QHeaderView *columns = m_view->horizontalHeader();
    const bool sharing = std::exchange(m_sharingWidths, true);
    for (int column = 0; column < std::min(int(widths.size()), columns->count()); ++column) {
        if (columns->sectionSize(column) != widths.at(column))
            columns->resizeSection(column, widths.at(column));
    }
    m_sharingWidths = sharing;
}

int InteropUserControl::columnMinimumWidth(int column) const
{
    return column == m_view->horizontalHeader()->sortIndicatorSection()
        ? m_sortedMinimumWidths.value(column)
        : m_minimumWidths.value(column);
}

void InteropUserControl::sectionResized(int column, int, int newSize)
{
    // Only a width the user drags (or double-clicks) on the header is the user's own.
    if (m_sharingWidths || !m_headerPressed || column < 0 || column >= m_userWidths.size())
        return;
    m_userWidths[column] = newSize;
    saveUserWidths(m_userWidths);
    shareColumnWidths();
}

bool InteropUserControl::eventFilter(QObject *watched, QEvent *event)
{
    // Only pointers are compared: while the list is destroyed its parts still have events.
    if (watched == m_listViewport) {
        if (event->type() == QEvent::Resize)
            shareColumnWidths();
        else if (event->type() == QEvent::Paint && m_afterPaint)
            QTimer::singleShot(0, this, &InteropUserControl::runAfterPaint);
        return QWidget::eventFilter(watched, event);
    }
    if (watched == m_headerViewport) {
        if (event->type() == QEvent::MouseButtonPress
            || event->type() == QEvent::MouseButtonDblClick)
            m_headerPressed = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            m_headerPressed = false;
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (watched == m_filter) {
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_PageDown) {
            m_view->setFocus(Qt::OtherFocusReason);
            if (!m_view->currentIndex().isValid() && m_model->rowCount() > 0)
                m_view->setCurrentIndex(m_model->index(0, 0));
            return true;
        }
        if (key->key() == Qt::Key_Escape && !m_filter->text().isEmpty()) {
            m_filter->clear();
            return true;
        }
    } else if (watched == m_view) {
        // The end of a list still being counted is not known yet.
        if (key->key() == Qt::Key_End && m_model->isCountingFound()) {
            m_endWhenCounted = key->modifiers();
            return true;
        }
        // Rows are what the user moves through; a table view's Home and End would only
        // change the column.
        if ((key->key() == Qt::Key_Home || key->key() == Qt::Key_End) && m_model->rowCount() > 0
            && !(key->modifiers() & Qt::ControlModifier)) {
            const int row = key->key() == Qt::Key_Home ? 0 : m_model->rowCount() - 1;
            const int column = std::max(m_view->currentIndex().column(), 0);
            m_view->setCurrentIndex(m_model->index(row, column));
            m_view->scrollTo(m_view->currentIndex());
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !(key->modifiers() & ~Qt::KeypadModifier) && selectedRow() >= 0) {
            activate(m_model->index(selectedRow(), 0));
            return true;
        }
        // Typing in the list searches through the filter field; the view's own search would
        // read every page up to the match.
        const QString text = key->text();
        const bool plainKey
            = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (plainKey && !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace()) {
            m_filter->setFocus(Qt::OtherFocusReason);
            m_filter->insert(text);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
