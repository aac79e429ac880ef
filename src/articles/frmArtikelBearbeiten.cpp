/*
 * Shows one article's fields in a modal dialog and writes them to the database, for a new article
 * as well as for an existing one. A begin step reads what is needed, sets the mode through
 * m_original and fills the fields; then the modal loop runs. OK sends the entries through
 * ArticleInput, which either refuses a field or yields a row, and that row goes to ArticleStore.
 * The dialog closes as accepted when the store reports success; after other outcomes it stays open
 * with the entries kept. Connections are opened for a single read or write and are not held while
 * the user types.
 */
#include "articles/frmArtikelBearbeiten.h"

#include "data/Connection.h"
#include "ui/DialogPlacement.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmArtikelBearbeiten::frmArtikelBearbeiten(const ConnectionSetting &setting, QWidget *parent)
    : QDialog(parent)
    , m_setting(setting)
{
    setObjectName(QStringLiteral("frmArtikelBearbeiten"));
    setWindowFlags(
        Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    buildWindow();
}

frmArtikelBearbeiten::~frmArtikelBearbeiten() = default;

void frmArtikelBearbeiten::buildWindow()
{
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    // A length of 0 or less from maxLength means no limit is set on the field.
    const auto addLine = [&](const char *name, ArticleInput::Field field, const QString &label) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        if (const int longest = ArticleInput::maxLength(field); longest > 0)
            edit->setMaxLength(longest);
        form->addRow(label, edit);
        return edit;
    };
    txtArtikelnummer
        = addLine("txtArtikelnummer", ArticleInput::Field::Nummer, tr("&Artikelnummer:"));
    txtName = addLine("txtName", ArticleInput::Field::Name, tr("&Name:"));
    cboKategorie = new QComboBox(this);
    cboKategorie->setObjectName(QStringLiteral("cboKategorie"));
    cboKategorie->setEditable(true);
    // Pressing Enter on a typed category does not add it to the list; the text is still read,
    // because entries() takes currentText().
    cboKategorie->setInsertPolicy(QComboBox::NoInsert);
    cboKategorie->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // lineEdit() is null until the box is editable, so this has to follow setEditable(true).
    cboKategorie->lineEdit()->setMaxLength(ArticleInput::maxLength(ArticleInput::Field::Kategorie));
    form->addRow(tr("&Kategorie:"), cboKategorie);
    txtNettoPreis = new QLineEdit(this);
    txtNettoPreis->setObjectName(QStringLiteral("txtNettoPreis"));
    txtNettoPreis->setAlignment(Qt::AlignRight);
    txtNettoPreis->setPlaceholderText(QStringLiteral("0,00"));
    form->addRow(tr("Netto-&Preis:"), txtNettoPreis);
    lblPreisHinweis = new QLabel(
        tr("Ein neuer Preis gilt für neue Bestellungen; gespeicherte Bestellungen behalten "
           "ihren Preis."),
        this);
    lblPreisHinweis->setObjectName(QStringLiteral("lblPreisHinweis"));
    lblPreisHinweis->setWordWrap(true);
    QFont small = lblPreisHinweis->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    lblPreisHinweis->setFont(small);
    form->addRow(QString(), lblPreisHinweis);
    cboMwst = new QComboBox(this);
    cboMwst->setObjectName(QStringLiteral("cboMwst"));
    // The rate is kept as int item data behind the "%" text; fill() searches for an int and
    // entries() reads it back, so the label can change without affecting either.
    for (qint16 rate : ArticleInput::Rates)
        cboMwst->addItem(QStringLiteral("%1 %").arg(rate), int(rate));
    form->addRow(tr("&Mwst.:"), cboMwst);

    auto *buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnAbbrechen = buttons->addButton(tr("Abbrechen"), QDialogButtonBox::RejectRole);
    btnAbbrechen->setObjectName(QStringLiteral("btnAbbrechen"));
    // accept() runs only after a successful store, so an Accepted result means that the article
    // was written.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (storeEntries())
            accept();
    });
    connect(btnAbbrechen, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Room for a long name; the field scrolls for the rest of its hundred characters.
    const QFontMetrics metrics = fontMetrics();
    setMinimumWidth(metrics.horizontalAdvance(QString(72, u'x')));
}

// beginNew() comes before exec() and may throw, in which case no dialog appears. The key returned
// was set by storeEntries() just before the dialog was accepted.
std::optional<qint32> frmArtikelBearbeiten::NeuerArtikel()
{
    beginNew();
    DialogPlacement::centreOnOwner(this);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return m_storedId;
}

bool frmArtikelBearbeiten::ArtikelBearbeiten(qint32 IDArtikel)
{
    if (!beginEdit(IDArtikel))
        return false;
    DialogPlacement::centreOnOwner(this);
    return exec() == QDialog::Accepted;
}

// The categories are read before any member or field changes, so a failing read leaves the dialog
// as it was. The inner block ends the connection's life before the window is set up.
void frmArtikelBearbeiten::beginNew()
{
    QStringList categories;
    {
        Connection cn(m_setting);
        categories = ArticleStore(cn).categories();
    }
    setWindowTitle(tr("Neuer Artikel"));
    // An empty m_original marks a new article: storeEntries() then passes id 0 to the check and no
    // earlier row to the store.
    m_original.reset();
    m_storedId = 0;
    cboKategorie->clear();
    cboKategorie->addItems(categories);
    fill({});
    txtArtikelnummer->setFocus(Qt::OtherFocusReason);
}

bool frmArtikelBearbeiten::beginEdit(qint32 IDArtikel)
{
    QStringList categories;
    std::optional<ArticleRow> article;
    {
        Connection cn(m_setting);
        ArticleStore store(cn);
        article = store.find(IDArtikel);
        categories = store.categories();
    }
    if (!article) {
        // The message belongs to the parent window, since this dialog is not yet on screen.
        MessageBox::information(parentWidget(),
            tr("Den Artikel gibt es nicht mehr; vielleicht wurde er inzwischen gelöscht."),
            QString(), QMessageBox::Warning);
        return false;
    }
    setWindowTitle(tr("Artikel bearbeiten"));
    m_original = article;
    // Clears a key left from an earlier use of the same dialog.
    m_storedId = 0;
    cboKategorie->clear();
    // Adding items to the emptied box selects the first of them, so fill() must follow to put the
    // article's own category in the edit field.
    cboKategorie->addItems(categories);
    fill(ArticleInput::textsOf(*article));
    txtArtikelnummer->setFocus(Qt::OtherFocusReason);
    return true;
}

void frmArtikelBearbeiten::fill(const ArticleInput::Texts &texts)
{
    txtArtikelnummer->setText(texts.nummer);
    txtName->setText(texts.name);
    cboKategorie->setEditText(texts.kategorie);
    txtNettoPreis->setText(texts.nettoPreis);
    // A text longer than its field shows from its start, not from its end.
    for (QLineEdit *edit : { txtArtikelnummer, txtName, txtNettoPreis })
        edit->setCursorPosition(0);
    if (QLineEdit *category = cboKategorie->lineEdit())
        category->setCursorPosition(0);
    // findData() gives -1 for a rate that is not in the list; the last entry is then selected, so
    // that the box always shows a rate.
    const int rate = cboMwst->findData(int(texts.mwst));
    cboMwst->setCurrentIndex(rate >= 0 ? rate : cboMwst->count() - 1);
}

ArticleInput::Texts frmArtikelBearbeiten::entries() const
{
    return { txtArtikelnummer->text(), txtName->text(), cboKategorie->currentText(),
        txtNettoPreis->text(), qint16(cboMwst->currentData().toInt()) };
}

// Maps a refused field to its widget. Mwst leaves the switch and reaches the final return, which
// also gives every path a result.
QWidget *frmArtikelBearbeiten::box(ArticleInput::Field field) const
{
    switch (field) {
    case ArticleInput::Field::Nummer:
        return txtArtikelnummer;
    case ArticleInput::Field::Name:
        return txtName;
    case ArticleInput::Field::Kategorie:
        return cboKategorie;
    case ArticleInput::Field::NettoPreis:
        return txtNettoPreis;
    case ArticleInput::Field::Mwst:
        break;
    }
    return cboMwst;
}

void frmArtikelBearbeiten::refuse(ArticleInput::Field field, const QString &reason)
{
    MessageBox::information(this, tr("Es sind Eingabefehler in der Maske!"), tr("Eingabefehler!"),
        QMessageBox::NoIcon, reason);
    // The focus moves after the message has closed. Only line edits have their text selected for
    // retyping; for the two combo boxes the cast gives null and they just receive the focus.
    QWidget *refused = box(field);
    refused->setFocus(Qt::OtherFocusReason);
    if (auto *edit = qobject_cast<QLineEdit *>(refused))
        edit->selectAll();
}

bool frmArtikelBearbeiten::storeEntries()
{
    const auto read = ArticleInput::read(entries(), m_original ? m_original->id : 0);
    if (const auto *refusal = std::get_if<ArticleInput::Refusal>(&read)) {
        refuse(refusal->field, refusal->reason);
        return false;
    }
    // This refers into the variant read, which lives until the function returns, so the row is
    // still valid for the message about a taken number.
    const ArticleRow &article = std::get<ArticleRow>(read);
    ArticleStore::StoreResult result;
    // Covers opening the connection as well as storing. This runs from the OK button's slot, and
    // an exception must not pass through Qt's event loop.
    try {
        Connection cn(m_setting);
        // The row as it was first read goes along with the new one; m_original is not refreshed
        // after a refusal, so another OK passes the same earlier row.
        result = ArticleStore(cn).store(article, m_original);
    } catch (...) {
        // The entries stay, so nothing typed is lost.
        ErrorReport::show(this, std::current_exception());
        return false;
    }
    switch (result.outcome) {
    case ArticleStore::Outcome::Stored:
        m_storedId = result.id;
        return true;
    case ArticleStore::Outcome::NumberTaken:
        // Both numbers are shown because they may differ in spelling: an entry "ab1" can collide
        // with a stored "AB1".
        refuse(ArticleInput::Field::Nummer,
            tr("Artikelnummer: „%1“ ist schon vergeben, der Artikel mit der Nummer „%2“ hat sie "
               "(Groß- und Kleinschreibung und Leerzeichen am Rand zählen nicht).")
                .arg(article.nummer, result.nummer));
        return false;
    case ArticleStore::Outcome::ChangedElsewhere:
        MessageBox::information(this,
            tr("Der Artikel wurde inzwischen an anderer Stelle geändert. Ihre Änderungen wurden "
               "nicht gespeichert, damit sie die anderen nicht überschreiben.\n\n"
               "Brechen Sie ab und öffnen Sie den Artikel erneut."),
            QString(), QMessageBox::Warning);
        return false;
    // Leaves the switch for the message below, which ends in false and keeps the dialog open.
    case ArticleStore::Outcome::NotFound:
        break;
    }
    MessageBox::information(this,
        tr("Der Artikel wurde inzwischen an anderer Stelle gelöscht; Ihre Änderungen wurden nicht "
           "gespeichert. Mit „Abbrechen“ schließen Sie das Fenster; mit „Neu...“ im "
           "Artikelfenster legen Sie ihn wieder an."),
        QString(), QMessageBox::Warning);
    return false;
}
