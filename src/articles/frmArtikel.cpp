/*
 * Shows the articles in a list that can be searched and sorted, and lets the user add, change and
 * delete them. ArtikelPflegen loads the list, then runs the dialog; the buttons run commands
 * wrapped so that an exception ends as a message. After a change the list is read anew through
 * load, and the model's modelReset signal drives the rest: its handler restores the selection from
 * m_reselect, sets the buttons and shows the count. An article that is to stay selected therefore
 * has to be in m_reselect before the model resets.
 */
#include "articles/frmArtikel.h"

#include "articles/ArticleTableModel.h"
#include "articles/frmArtikelBearbeiten.h"
#include "data/ArticleStore.h"
#include "data/Connection.h"
#include "ui/DialogPlacement.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"
#include "ui/Twips.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <utility>

frmArtikel::frmArtikel(ConnectionSetting setting, QWidget *parent)
    : QDialog(parent)
    , m_setting(std::move(setting))
{
    setObjectName(QStringLiteral("frmArtikel"));
    setWindowTitle(tr("Artikel"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    buildWindow();
}

frmArtikel::~frmArtikel() = default;

void frmArtikel::buildWindow()
{
    m_model = new ArticleTableModel(this);

    auto *searchLabel = new QLabel(tr("&Suchen:"), this);
    searchLabel->setObjectName(QStringLiteral("lblSuche"));
    txtSuche = new QLineEdit(this);
    txtSuche->setObjectName(QStringLiteral("txtSuche"));
    txtSuche->setPlaceholderText(tr("Artikelnummer, Name oder Kategorie"));
    txtSuche->setClearButtonEnabled(true);
    searchLabel->setBuddy(txtSuche);
    lblAnzahl = new QLabel(this);
    lblAnzahl->setObjectName(QStringLiteral("lblAnzahl"));

    lvwArtikel = new QTreeView(this);
    lvwArtikel->setObjectName(QStringLiteral("lvwArtikel"));
    lvwArtikel->setRootIsDecorated(false);
    lvwArtikel->setUniformRowHeights(true);
    lvwArtikel->setAllColumnsShowFocus(true);
    lvwArtikel->setSelectionMode(QAbstractItemView::SingleSelection);
    lvwArtikel->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvwArtikel->setModel(m_model);
    lvwArtikel->setSortingEnabled(true);
    // Enabling sorting sorts at once by whatever the header indicates; this sets ascending article
    // numbers. Nothing is loaded yet, so the model only notes the order.
    lvwArtikel->sortByColumn(ArticleTableModel::Nummer, Qt::AscendingOrder);
    lvwArtikel->header()->setStretchLastSection(false);
    for (int column = 0; column < ArticleTableModel::ColumnCount; ++column)
        lvwArtikel->setColumnWidth(column, Twips::toPixels(ArticleTableModel::width(column)));
    lvwArtikel->header()->setSectionResizeMode(ArticleTableModel::Name, QHeaderView::Stretch);

    const auto button = [this](const char *name, const QString &text) {
        auto *made = new QPushButton(text, this);
        made->setObjectName(QString::fromUtf8(name));
        // Otherwise a focused button would become the default one and take Enter from
        // cmdBearbeiten.
        made->setAutoDefault(false);
        return made;
    };
    cmdNeu = button("cmdNeu", tr("&Neu..."));
    cmdBearbeiten = button("cmdBearbeiten", tr("&Bearbeiten..."));
    cmdLoeschen = button("cmdLöschen", tr("&Löschen"));
    cmdSchliessen = button("cmdSchließen", tr("Schließen"));
    // Enter in the list or the search field opens the selected article.
    cmdBearbeiten->setDefault(true);

    auto *top = new QHBoxLayout;
    top->addWidget(searchLabel);
    top->addWidget(txtSuche, 1);
    top->addWidget(lblAnzahl);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdNeu);
    buttons->addWidget(cmdBearbeiten);
    buttons->addWidget(cmdLoeschen);
    buttons->addStretch(1);
    buttons->addWidget(cmdSchliessen);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lvwArtikel, 1);
    layout->addLayout(buttons);

    double listWidth = 0;
    for (int column = 0; column < ArticleTableModel::ColumnCount; ++column)
        listWidth += ArticleTableModel::width(column);
    resize(Twips::toPixels(listWidth + 600), Twips::toPixels(6000));

    // A database failure ends the command with its message; the window stays.
    const auto guarded = [this](void (frmArtikel::*command)()) {
        // command is copied, since the slot runs after guarded has returned.
        return [this, command] {
            try {
                (this->*command)();
            } catch (...) {
                // Qt does not support exceptions leaving a slot, so they are caught here.
                ErrorReport::show(this, std::current_exception());
            }
        };
    };
    // A search keeps the article selected where it shows it among the rows read already
    // (the first at each key typed stays the first while it is found); finding it further
    // down would read every key the search finds. A sort starts at the top.
    connect(txtSuche, &QLineEdit::textChanged, this, [this](const QString &text) {
        // Taken before the search, because the reset inside setSearchText clears the current row.
        m_reselect = selectedId();
        m_reselectLookup = ArticleTableModel::Lookup::KeysRead;
        m_model->setSearchText(text);
        // Blanks added around the text cause no reset, so the id may still be unused; left here it
        // would steer a later reset.
        m_reselect.reset();
        m_reselectLookup = ArticleTableModel::Lookup::ReadKeys;
    });
    // Connected after setModel, so the view has dealt with the reset before a row is chosen. The
    // id is taken out and used once. Without one, or when it is not found, the first row is
    // chosen; in an empty list that index is invalid and nothing is selected.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        const std::optional<qint32> keep = std::exchange(m_reselect, std::nullopt);
        if (!keep || !selectArticle(*keep, m_reselectLookup))
            lvwArtikel->setCurrentIndex(m_model->index(0, 0));
        // Called directly, as the selection model is reset without a currentChanged signal.
        updateButtons();
        showCount();
    });
    // A search, a sort or a page that fails empties the list; the message says why.
    m_model->setFailureHandler(
        [this](const std::exception_ptr &error) { ErrorReport::show(this, error); });
    // setModel gives the view a new selection model, so this has to come after it.
    connect(lvwArtikel->selectionModel(), &QItemSelectionModel::currentChanged, this,
        &frmArtikel::updateButtons);
    connect(lvwArtikel, &QTreeView::doubleClicked, this,
        [edit = guarded(&frmArtikel::editSelected)](const QModelIndex &index) {
            if (index.isValid())
                edit();
        });
    connect(cmdNeu, &QPushButton::clicked, this, guarded(&frmArtikel::newArticle));
    connect(cmdBearbeiten, &QPushButton::clicked, this, guarded(&frmArtikel::editSelected));
    connect(cmdLoeschen, &QPushButton::clicked, this, guarded(&frmArtikel::deleteSelected));
    connect(cmdSchliessen, &QPushButton::clicked, this, &QDialog::accept);
}

void frmArtikel::ArtikelPflegen()
{
    // A failure to load leaves here as an exception, before the dialog is shown.
    prepare();
    DialogPlacement::centreOnOwner(this);
    exec();
}

void frmArtikel::prepare()
{
    load();
    txtSuche->setFocus(Qt::OtherFocusReason);
}

void frmArtikel::load(std::optional<qint32> select)
{
    // Set first, because the model's reset, where the row is chosen, happens inside its load.
    // Without an id the list starts at the top.
    m_reselect = select;
    try {
        m_model->load(m_setting);
    } catch (...) {
        // An id left over would steer the next reset.
        m_reselect.reset();
        throw;
    }
}

void frmArtikel::showCount()
{
    const QLocale locale;
    const int shown = m_model->rowCount();
    const int total = m_model->totalCount();
    lblAnzahl->setText(shown == total
            ? tr("%1 Artikel").arg(locale.toString(total))
            : tr("%1 von %2 Artikeln").arg(locale.toString(shown), locale.toString(total)));
}

void frmArtikel::updateButtons()
{
    // A row whose article is gone has no id either, so the buttons are off there as well as in an
    // empty list.
    const bool any = selectedId().has_value();
    cmdBearbeiten->setEnabled(any);
    cmdLoeschen->setEnabled(any);
}

std::optional<qint32> frmArtikel::selectedId() const
{
    const QVariant id = lvwArtikel->currentIndex().data(ArticleTableModel::IdRole);
    if (!id.isValid())
        return std::nullopt;
    return id.toInt();
}

bool frmArtikel::selectArticle(qint32 id, ArticleTableModel::Lookup lookup)
{
    const int row = m_model->rowOfId(id, lookup);
    // Hidden by the search, gone, or beyond the keys that lookup allows; the reset handler then
    // falls back on the first row.
    if (row < 0)
        return false;
    const QModelIndex index = m_model->index(row, 0);
    lvwArtikel->setCurrentIndex(index);
    lvwArtikel->scrollTo(index);
    return true;
}

void frmArtikel::newArticle()
{
    frmArtikelBearbeiten editor(m_setting, this);
    // Without an id there is nothing new to show, and the list stays as it is. If the search hides
    // the new article, the first row is selected instead.
    if (const std::optional<qint32> id = editor.NeuerArtikel())
        load(*id);
}

void frmArtikel::editSelected()
{
    const std::optional<qint32> id = selectedId();
    if (!id)
        return;
    frmArtikelBearbeiten editor(m_setting, this);
    editor.ArtikelBearbeiten(*id);
    // Also after a cancel: the article may have changed or gone meanwhile.
    load(*id);
}

void frmArtikel::deleteSelected()
{
    // A copy, because the question box runs an event loop in which the model may drop its pages.
    const std::optional<ArticleRow> selected = m_model->articleAt(lvwArtikel->currentIndex().row());
    if (!selected)
        return;
    const ArticleRow &article = *selected;
    if (MessageBox::question(this,
            tr("Den Artikel „%1“ (%2) löschen?").arg(article.name, article.nummer), QString(),
            QMessageBox::No)
        != QMessageBox::Yes)
        return;
    ArticleStore::RemoveResult result;
    {
        // The block ends this connection before a message waits for the user or the list is read
        // again.
        Connection cn(m_setting);
        result = ArticleStore(cn).remove(article.id);
    }
    if (result.outcome == ArticleStore::Removal::InUse) {
        const QLocale locale;
        const QString lines = result.usage.lines == 1
            ? tr("einer Bestellposition")
            : tr("%1 Bestellpositionen").arg(locale.toString(result.usage.lines));
        const QString orders = result.usage.orders == 1
            ? tr("einer Bestellung")
            : tr("%1 Bestellungen").arg(locale.toString(result.usage.orders));
        MessageBox::information(this,
            tr("Der Artikel „%1“ wird in %2 von %3 verwendet und kann deshalb nicht gelöscht "
               "werden.")
                .arg(article.name, lines, orders),
            QString(), QMessageBox::Warning);
        return;
    }
    // Noted before load, whose reset moves the current row to the top.
    const int row = lvwArtikel->currentIndex().row();
    load();
    // The article that followed moves up into the same row. After the last of 5 is deleted, row 4
    // becomes min(4, 3) = 3, the new last one.
    if (m_model->rowCount() > 0)
        lvwArtikel->setCurrentIndex(m_model->index(std::min(row, m_model->rowCount() - 1), 0));
}
