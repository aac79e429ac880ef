#pragma once

#include "data/ArticleStore.h"
#include "data/CustomerDirectory.h"
#include "data/ImportStore.h"
#include "exchange/ArticleImport.h"
#include "exchange/CsvFile.h"
#include "exchange/CustomerImport.h"

#include <QByteArray>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;

// What an import would store, before anything is: the first rows as they will be stored, every
// refused line with its reason, the rows a stored customer or article already has, and the
// choice of what becomes of those. The encoding and separator found are shown and can be
// changed; the file is read again at once. "Importieren" accepts, "Abbrechen" rejects.
class frmImportVorschau : public QDialog
{
    Q_OBJECT

public:
    enum class Kind { Customers, Articles };
    // Rows the preview shows at most.
    static constexpr int PreviewRows = 100;

    // storedCustomers: CustomerStore::duplicateKeys(); storedArticles: every stored article.
    frmImportVorschau(Kind kind, const QString &fileName, const QByteArray &bytes,
        const QHash<QString, qint32> &storedCustomers, const QList<ArticleRow> &storedArticles,
        QWidget *parent = nullptr);

    void setEncoding(CsvFile::Encoding encoding);
    void setSeparator(char separator);
    const CsvFile::Content &content() const { return m_content; }
    const CustomerImport::Plan &customerPlan() const { return m_customers; }
    const ArticleImport::Plan &articlePlan() const { return m_articles; }

    // What "Importieren" stores, as chosen now.
    QList<CustomerRow> customersToStore() const;
    QList<ArticleRow> articlesToAdd() const;
    QList<ImportStore::ArticleChange> articlesToChange() const;
    qsizetype rowsToStore() const;

private:
    void readAgain();
    void showPlan();
    // The rows to store as chosen now, the first PreviewRows of them, and the summary.
    void showChoice();

    Kind m_kind;
    QByteArray m_bytes;
    QHash<QString, qint32> m_storedCustomers;
    QList<ArticleRow> m_storedArticles;
    CsvFile::Content m_content;
    CustomerImport::Plan m_customers;
    ArticleImport::Plan m_articles;

    QComboBox *cboZeichensatz;
    QComboBox *cboTrennzeichen;
    QLabel *lblFehler;
    QLabel *lblUnbekannteSpalten;
    QTableWidget *tblVorschau;
    QGroupBox *fraAbgewiesen;
    QTableWidget *tblAbgewiesen;
    QGroupBox *fraVorhanden;
    QTableWidget *tblVorhanden;
    QCheckBox *chkDuplikate = nullptr;
    QRadioButton *optAktualisieren = nullptr;
    QRadioButton *optUeberspringen = nullptr;
    QLabel *lblZusammenfassung;
    QPushButton *cmdImportieren;
    QPushButton *cmdAbbrechen;
};
