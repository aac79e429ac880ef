#pragma once

#include "articles/ArticleInput.h"
#include "data/ArticleStore.h"
#include "data/ConnectionSetting.h"

#include <QDialog>
#include <QStringList>
#include <QtGlobal>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The article editor: a new article, or the changes to one. "OK" stores the entries and closes;
// a refusal names the field and the reason and keeps every entry.
class frmArtikelBearbeiten : public QDialog
{
    Q_OBJECT

public:
    explicit frmArtikelBearbeiten(const ConnectionSetting &setting, QWidget *parent = nullptr);
    ~frmArtikelBearbeiten() override;

    // The new article's key, empty when the user cancelled. Blocks until the dialog has closed.
    std::optional<qint32> NeuerArtikel();
    // True when the user stored the changes; an article that is gone shows a message.
    bool ArtikelBearbeiten(qint32 IDArtikel);

    // The steps around the modal loop, so that tests can drive a dialog that is merely shown.
    // A failing database step throws before anything is shown; beginEdit is false (after its
    // message) when the article is gone.
    void beginNew();
    bool beginEdit(qint32 IDArtikel);
    // What "OK" does: stores and closes, or says why not and stays open.
    bool storeEntries();
    // The stored article's key after "OK".
    qint32 storedId() const { return m_storedId; }

private:
    void buildWindow();
    void fill(const ArticleInput::Texts &texts);
    ArticleInput::Texts entries() const;
    QWidget *box(ArticleInput::Field field) const;
    void refuse(ArticleInput::Field field, const QString &reason);

    const ConnectionSetting m_setting;
    std::optional<ArticleRow> m_original; // the article as read, when editing
    qint32 m_storedId = 0;

    QLineEdit *txtArtikelnummer = nullptr;
    QLineEdit *txtName = nullptr;
    QComboBox *cboKategorie = nullptr;
    QLineEdit *txtNettoPreis = nullptr;
    QLabel *lblPreisHinweis = nullptr;
    QComboBox *cboMwst = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnAbbrechen = nullptr;
};
