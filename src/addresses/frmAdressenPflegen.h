#pragma once

#include "addresses/AddressStore.h"

#include <QDialog>
#include <QtGlobal>

class QLabel;
class QLineEdit;
class QPushButton;

// The modal address editor: a new customer, or the changes to one. The main window keeps one
// of it for the whole program run; each use starts with empty boxes at the first size.
class frmAdressenPflegen : public QDialog
{
    Q_OBJECT

public:
    explicit frmAdressenPflegen(const ConnectionSetting &setting, QWidget *parent = nullptr);
    ~frmAdressenPflegen() override;

    // The new customer's key, 0 when the user cancelled. Blocks until the dialog has closed.
    qint32 NeueAdresse();
    // True when the user stored the changes. A key that matches no customer shows a message
    // and opens nothing.
    bool AdresseBearbeiten(qint32 IDKunde);

    // The steps around the modal loop of one use, so that tests can drive a dialog that is
    // merely shown. A begin that returns true opens the connection, and endUse closes it.
    bool beginNew();
    bool beginEdit(qint32 IDKunde);
    void endUse();
    // After a use: the stored customer's key (for a new one, the key it was given).
    qint32 storedKey() const { return m_store.key(); }
    bool isConnected() const { return m_store.isOpen(); }

    // The last use was cancelled (Abbrechen, Esc, close box, system menu), not stored by "OK".
    bool wasCancelled() const { return Abgebrochen; }
    // The customer being edited; 0 for a new one.
    qint32 customerId() const { return AktuelleIDKunde; }

    void reject() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void KundeOeffnen();
    void btnOK_Click();
    void btnAbbrechen_Click();
    void Form_Resize();
    // Writes the entries into the row and stores it; false keeps the dialog open.
    bool storeEntries();
    void reportFailure(const AddressStore::Failure &failure);
    void startWindow();
    void holdSizeBand();
    QLineEdit *box(AddressStore::Field field) const;
    AddressStore::Texts entries() const;
    static QString fieldCaption(AddressStore::Field field);

    QLabel *nameLabel;
    QLineEdit *txtName;
    QLabel *firstNameLabel;
    QLineEdit *txtVorname;
    QLabel *streetLabel;
    QLineEdit *txtStrasse;
    QLabel *placeLabel;
    QLineEdit *txtPlz;
    QLineEdit *txtOrt;
    QLabel *birthDateLabel;
    QLineEdit *txtGeburtsdatum;
    QLabel *phoneLabel;
    QLineEdit *txtTelefon;
    QPushButton *btnOK;
    QPushButton *btnAbbrechen;

    const ConnectionSetting m_setting;
    bool Abgebrochen = false;
    qint32 AktuelleIDKunde = 0;
    AddressStore m_store;
    bool m_adjusting = false;
};
