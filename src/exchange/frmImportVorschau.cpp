#include "exchange/frmImportVorschau.h"

#include "articles/ArticleInput.h"
#include "data/KundoraError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

QTableWidget *newTable(const QString &name, const QStringList &headers, QWidget *parent)
{
    auto *table = new QTableWidget(0, int(headers.size()), parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return table;
}

// A cell shows one line of text: a line break inside a field is shown as a pilcrow.
QTableWidgetItem *cell(const QString &text)
{
    QString shown = text.left(200);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral(" ¶ "));
    shown.replace(u'\n', QStringLiteral(" ¶ "));
    shown.replace(u'\r', QStringLiteral(" ¶ "));
    auto *item = new QTableWidgetItem(shown);
    if (shown != text)
        item->setToolTip(text.left(2000));
    return item;
}

QTableWidgetItem *lineCell(qint32 line)
{
    auto *item = new QTableWidgetItem(QLocale().toString(line));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

void fillRefusals(QTableWidget *table, const QList<CustomerImport::Refusal> &refusals)
{
    table->setRowCount(int(refusals.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        table->setItem(r, 0, lineCell(refusals.at(r).line));
        table->setItem(r, 1, cell(refusals.at(r).reason));
    }
}

QString count(qsizetype n, const QString &one, const QString &many)
{
    return QStringLiteral("%1 %2").arg(QLocale().toString(n), n == 1 ? one : many);
}

} // namespace

frmImportVorschau::frmImportVorschau(Kind kind, const QString &fileName, const QByteArray &bytes,
    const QHash<QString, qint32> &storedCustomers, const QList<ArticleRow> &storedArticles,
    QWidget *parent)
    : QDialog(parent)
    , m_kind(kind)
    , m_bytes(bytes)
    , m_storedCustomers(storedCustomers)
    , m_storedArticles(storedArticles)
{
    const bool customers = kind == Kind::Customers;
    setObjectName(QStringLiteral("frmImportVorschau"));
    setWindowTitle(customers ? tr("Kunden importieren") : tr("Artikel importieren"));
    auto *layout = new QVBoxLayout(this);

    auto *lblDatei = new QLabel(tr("Datei: %1").arg(QDir::toNativeSeparators(fileName)), this);
    lblDatei->setObjectName(QStringLiteral("lblDatei"));
    lblDatei->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lblDatei);

    auto *reading = new QHBoxLayout;
    auto *lblZeichensatz = new QLabel(tr("&Zeichensatz:"), this);
    cboZeichensatz = new QComboBox(this);
    cboZeichensatz->setObjectName(QStringLiteral("cboZeichensatz"));
    cboZeichensatz->addItem(tr("UTF-8"), int(CsvFile::Encoding::Utf8));
    cboZeichensatz->addItem(tr("Windows-1252 (Westeuropa)"), int(CsvFile::Encoding::Windows1252));
    lblZeichensatz->setBuddy(cboZeichensatz);
    auto *lblTrennzeichen = new QLabel(tr("&Trennzeichen:"), this);
    cboTrennzeichen = new QComboBox(this);
    cboTrennzeichen->setObjectName(QStringLiteral("cboTrennzeichen"));
    cboTrennzeichen->addItem(tr("Semikolon"), int(';'));
    cboTrennzeichen->addItem(tr("Komma"), int(','));
    cboTrennzeichen->addItem(tr("Tabulator"), int('\t'));
    lblTrennzeichen->setBuddy(cboTrennzeichen);
    reading->addWidget(lblZeichensatz);
    reading->addWidget(cboZeichensatz);
    reading->addSpacing(16);
    reading->addWidget(lblTrennzeichen);
    reading->addWidget(cboTrennzeichen);
    reading->addStretch();
    layout->addLayout(reading);

    lblFehler = new QLabel(this);
    lblFehler->setObjectName(QStringLiteral("lblFehler"));
    lblFehler->setWordWrap(true);
    lblFehler->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold"));
    layout->addWidget(lblFehler);
    lblUnbekannteSpalten = new QLabel(this);
    lblUnbekannteSpalten->setObjectName(QStringLiteral("lblUnbekannteSpalten"));
    lblUnbekannteSpalten->setWordWrap(true);
    layout->addWidget(lblUnbekannteSpalten);

    auto *fraVorschau
        = new QGroupBox(tr("Vorschau: die ersten Zeilen, wie sie gespeichert werden"), this);
    fraVorschau->setObjectName(QStringLiteral("fraVorschau"));
    auto *previewLayout = new QVBoxLayout(fraVorschau);
    const QStringList headers = customers
        ? QStringList { tr("Zeile"), tr("Nachname"), tr("Vorname"), tr("Straße"), tr("PLZ"),
              tr("Ort"), tr("Geburtsdatum"), tr("Telefonnummer") }
        : QStringList { tr("Zeile"), tr("Artikelnummer"), tr("Artikelname"), tr("Kategorie"),
              tr("Netto-Preis"), tr("Mwst.") };
    tblVorschau = newTable(QStringLiteral("tblVorschau"), headers, fraVorschau);
    // Each column as wide as its texts: a stretched last one would push the rate far right.
    tblVorschau->horizontalHeader()->setStretchLastSection(false);
    previewLayout->addWidget(tblVorschau);
    layout->addWidget(fraVorschau, 3);

    fraAbgewiesen = new QGroupBox(tr("Abgewiesene Zeilen (werden nicht importiert)"), this);
    fraAbgewiesen->setObjectName(QStringLiteral("fraAbgewiesen"));
    auto *refusedLayout = new QVBoxLayout(fraAbgewiesen);
    tblAbgewiesen
        = newTable(QStringLiteral("tblAbgewiesen"), { tr("Zeile"), tr("Grund") }, fraAbgewiesen);
    refusedLayout->addWidget(tblAbgewiesen);
    layout->addWidget(fraAbgewiesen, 2);

    fraVorhanden = new QGroupBox(customers ? tr("Kunden, die schon gespeichert sind")
                                           : tr("Artikelnummern, die es schon gibt"),
        this);
    fraVorhanden->setObjectName(QStringLiteral("fraVorhanden"));
    auto *existingLayout = new QVBoxLayout(fraVorhanden);
    tblVorhanden
        = newTable(QStringLiteral("tblVorhanden"), { tr("Zeile"), tr("Grund") }, fraVorhanden);
    existingLayout->addWidget(tblVorhanden);
    if (customers) {
        chkDuplikate = new QCheckBox(tr("&Duplikate trotzdem anlegen"), fraVorhanden);
        chkDuplikate->setObjectName(QStringLiteral("chkDuplikate"));
        existingLayout->addWidget(chkDuplikate);
        connect(chkDuplikate, &QCheckBox::toggled, this, &frmImportVorschau::showChoice);
    } else {
        auto *choice = new QHBoxLayout;
        optUeberspringen = new QRadioButton(tr("Vorhandene Artikel &überspringen"), fraVorhanden);
        optUeberspringen->setObjectName(QStringLiteral("optUeberspringen"));
        optUeberspringen->setChecked(true);
        optAktualisieren = new QRadioButton(tr("Vorhandene Artikel &aktualisieren"), fraVorhanden);
        optAktualisieren->setObjectName(QStringLiteral("optAktualisieren"));
        choice->addWidget(optUeberspringen);
        choice->addWidget(optAktualisieren);
        choice->addStretch();
        existingLayout->addLayout(choice);
        connect(optAktualisieren, &QRadioButton::toggled, this, &frmImportVorschau::showChoice);
    }
    layout->addWidget(fraVorhanden, 1);

    auto *bottom = new QHBoxLayout;
    lblZusammenfassung = new QLabel(this);
    lblZusammenfassung->setObjectName(QStringLiteral("lblZusammenfassung"));
    lblZusammenfassung->setWordWrap(true);
    cmdImportieren = new QPushButton(tr("&Importieren"), this);
    cmdImportieren->setObjectName(QStringLiteral("cmdImportieren"));
    cmdImportieren->setDefault(true);
    cmdAbbrechen = new QPushButton(tr("Abbrechen"), this);
    cmdAbbrechen->setObjectName(QStringLiteral("cmdAbbrechen"));
    bottom->addWidget(lblZusammenfassung, 1);
    bottom->addWidget(cmdImportieren);
    bottom->addWidget(cmdAbbrechen);
    layout->addLayout(bottom);
    connect(cmdImportieren, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdAbbrechen, &QPushButton::clicked, this, &QDialog::reject);

    m_content = CsvFile::read(m_bytes);
    cboZeichensatz->setCurrentIndex(cboZeichensatz->findData(int(m_content.encoding)));
    cboTrennzeichen->setCurrentIndex(cboTrennzeichen->findData(int(m_content.separator)));
    showPlan();
    connect(cboZeichensatz, &QComboBox::currentIndexChanged, this, &frmImportVorschau::readAgain);
    connect(cboTrennzeichen, &QComboBox::currentIndexChanged, this, &frmImportVorschau::readAgain);
    resize(860, 640);
}

void frmImportVorschau::setEncoding(CsvFile::Encoding encoding)
{
    cboZeichensatz->setCurrentIndex(cboZeichensatz->findData(int(encoding)));
}

void frmImportVorschau::setSeparator(char separator)
{
    cboTrennzeichen->setCurrentIndex(cboTrennzeichen->findData(int(separator)));
}

void frmImportVorschau::readAgain()
{
    m_content = CsvFile::read(m_bytes, CsvFile::Encoding(cboZeichensatz->currentData().toInt()),
        char(cboTrennzeichen->currentData().toInt()));
    showPlan();
}

void frmImportVorschau::showPlan()
{
    const bool customers = m_kind == Kind::Customers;
    QString error;
    QStringList unknown;
    QList<CustomerImport::Refusal> refused;
    QList<CustomerImport::Refusal> existing;
    if (customers) {
        m_customers = CustomerImport::plan(m_content);
        CustomerImport::findDuplicates(m_customers, m_storedCustomers);
        error = m_customers.error;
        unknown = m_customers.unknownColumns;
        refused = m_customers.refused;
        existing = m_customers.duplicates;
    } else {
        m_articles = ArticleImport::plan(m_content);
        ArticleImport::findStored(m_articles, m_storedArticles);
        error = m_articles.error;
        unknown = m_articles.unknownColumns;
        refused = m_articles.refused;
        existing = m_articles.existing;
    }
    lblFehler->setText(error);
    lblFehler->setVisible(!error.isEmpty());
    lblUnbekannteSpalten->setText(
        tr("Diese Spalten werden nicht übernommen: %1").arg(unknown.join(QStringLiteral(", "))));
    lblUnbekannteSpalten->setVisible(!unknown.isEmpty());
    fillRefusals(tblAbgewiesen, refused);
    tblAbgewiesen->resizeColumnToContents(0);
    fraAbgewiesen->setTitle(refused.isEmpty()
            ? tr("Abgewiesene Zeilen: keine")
            : tr("Abgewiesene Zeilen (werden nicht importiert): %1")
                  .arg(QLocale().toString(refused.size())));
    fillRefusals(tblVorhanden, existing);
    tblVorhanden->resizeColumnToContents(0);
    fraVorhanden->setVisible(!existing.isEmpty());
    showChoice();
}

void frmImportVorschau::showChoice()
{
    QList<std::pair<qint32, QStringList>> rows; // line and cells
    if (m_kind == Kind::Customers) {
        const bool withDuplicates = chkDuplikate->isChecked();
        for (qsizetype i = 0; i < m_customers.accepted.size() && rows.size() < PreviewRows; ++i) {
            if (!withDuplicates && m_customers.isDuplicate.value(i))
                continue;
            const CustomerRow &row = m_customers.accepted.at(i);
            rows.append({ m_customers.acceptedLines.at(i),
                { row.nachname, row.vorname, row.strasse, row.plz, row.ort,
                    row.geburtsdatum ? row.geburtsdatum->toText() : QString(),
                    row.telefonnummer } });
        }
    } else {
        const bool update = optAktualisieren->isChecked();
        for (qsizetype i = 0; i < m_articles.accepted.size() && rows.size() < PreviewRows; ++i) {
            if (!update && m_articles.stored.value(i))
                continue;
            const ArticleRow &row = m_articles.accepted.at(i);
            rows.append({ m_articles.acceptedLines.at(i),
                { row.nummer, row.name, row.kategorie,
                    row.nettoPreis ? ArticleInput::priceText(*row.nettoPreis) : QString(),
                    row.mwst ? QStringLiteral("%1 %").arg(*row.mwst) : QString() } });
        }
    }
    tblVorschau->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        tblVorschau->setItem(r, 0, lineCell(rows.at(r).first));
        const QStringList &fields = rows.at(r).second;
        for (int c = 0; c < int(fields.size()); ++c) {
            QTableWidgetItem *item = cell(fields.at(c));
            // Price and rate of an article are numbers.
            if (m_kind == Kind::Articles && c >= 3)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            tblVorschau->setItem(r, c + 1, item);
        }
    }
    tblVorschau->resizeColumnsToContents();

    const bool customers = m_kind == Kind::Customers;
    const qsizetype stored = rowsToStore();
    const qsizetype refused = customers ? m_customers.refused.size() : m_articles.refused.size();
    QStringList parts;
    if (customers) {
        parts << count(stored, tr("Kunde wird importiert"), tr("Kunden werden importiert"));
        if (const qsizetype duplicates = m_customers.duplicates.size();
            duplicates > 0 && !chkDuplikate->isChecked())
            parts << count(
                duplicates, tr("Duplikat wird übersprungen"), tr("Duplikate werden übersprungen"));
    } else {
        const qsizetype changes = m_articles.existing.size();
        const qsizetype added = m_articles.accepted.size() - changes;
        parts << count(added, tr("Artikel wird neu angelegt"), tr("Artikel werden neu angelegt"));
        if (changes > 0)
            parts << (optAktualisieren->isChecked()
                    ? count(
                        changes, tr("Artikel wird aktualisiert"), tr("Artikel werden aktualisiert"))
                    : count(changes, tr("vorhandener Artikel wird übersprungen"),
                        tr("vorhandene Artikel werden übersprungen")));
    }
    if (refused > 0)
        parts << count(refused, tr("Zeile wird abgewiesen"), tr("Zeilen werden abgewiesen"));
    lblZusammenfassung->setText(parts.join(QStringLiteral(", ")) + u'.');
    cmdImportieren->setEnabled(stored > 0);
}

QList<CustomerRow> frmImportVorschau::customersToStore() const
{
    if (m_kind != Kind::Customers)
        return {};
    return CustomerImport::rowsToStore(m_customers, chkDuplikate->isChecked());
}

QList<ArticleRow> frmImportVorschau::articlesToAdd() const
{
    if (m_kind != Kind::Articles)
        return {};
    return ArticleImport::added(m_articles);
}

QList<ImportStore::ArticleChange> frmImportVorschau::articlesToChange() const
{
    if (m_kind != Kind::Articles || !optAktualisieren->isChecked())
        return {};
    return ArticleImport::changed(m_articles);
}

qsizetype frmImportVorschau::rowsToStore() const
{
    if (m_kind == Kind::Customers)
        return m_customers.accepted.size()
            - (chkDuplikate->isChecked() ? 0 : m_customers.duplicates.size());
    const qsizetype changes = m_articles.existing.size();
    return m_articles.accepted.size() - changes + (optAktualisieren->isChecked() ? changes : 0);
}
