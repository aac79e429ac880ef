#pragma once

#include "articles/ArticleTableModel.h"
#include "data/ConnectionSetting.h"

#include <QDialog>
#include <QtGlobal>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

// The article window: every article with a search field and header sorts, and the commands to
// add, change and delete one. Shown modally; its list reads the pages it shows on a connection
// of its own, anew after each change; the commands open their own.
class frmArtikel : public QDialog
{
    Q_OBJECT

public:
    explicit frmArtikel(ConnectionSetting setting, QWidget *parent = nullptr);
    ~frmArtikel() override;

    // Fills the window and shows it modally until it is closed.
    void ArtikelPflegen();
    // What it does before the window is shown, for tests that drive it without exec(). A failing
    // database step throws before anything is shown.
    void prepare();

    ArticleTableModel *articles() const { return m_model; }
    std::optional<qint32> selectedId() const;
    bool selectArticle(
        qint32 id, ArticleTableModel::Lookup lookup = ArticleTableModel::Lookup::ReadKeys);

    // The commands of the buttons; the editor runs modally.
    void newArticle();
    void editSelected();
    void deleteSelected();

private:
    void buildWindow();
    // Reads the articles anew and selects the one given, or the first.
    void load(std::optional<qint32> select = std::nullopt);
    void showCount();
    void updateButtons();

    ConnectionSetting m_setting;
    // The article to select once the list is read anew; without one, the first.
    std::optional<qint32> m_reselect;
    ArticleTableModel::Lookup m_reselectLookup = ArticleTableModel::Lookup::ReadKeys;
    ArticleTableModel *m_model = nullptr;
    QLineEdit *txtSuche = nullptr;
    QTreeView *lvwArtikel = nullptr;
    QLabel *lblAnzahl = nullptr;
    QPushButton *cmdNeu = nullptr;
    QPushButton *cmdBearbeiten = nullptr;
    QPushButton *cmdLoeschen = nullptr;
    QPushButton *cmdSchliessen = nullptr;
};
