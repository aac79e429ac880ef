/*
 * Runs the address editor as a modal dialog for one new or existing customer at a time.
 * NeueAdresse() and AdresseBearbeiten() prepare the window and the store, call exec(), and read
 * the result from Abgebrochen, which starts as true and stays so unless OK stores the row. OK
 * passes the entries through assign(), for a new customer the duplicate question, and save(); a
 * failure at any of these leaves the window open. The object can be used again, so each use resets
 * the texts and the size and closes its connection at the end. Form_Resize() keeps the layout in
 * step with the width.
 */
#include "addresses/frmAdressenPflegen.h"

#include "addresses/AddressLayout.h"
#include "ui/DatabaseNotice.h"
#include "ui/DialogPlacement.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"
#include "ui/Twips.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>

namespace {

// The labels stand left of the boxes, which begin at 2160 twips.
constexpr double LabelLeft = 120;
// 2160 - 120 - 60 = 1980 twips, which leaves a gap of 60 before the boxes.
constexpr double LabelRoom = 2160 - LabelLeft - 60;

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, double top, double width)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QRect geometry = Twips::rect(LabelLeft, top, width, 255);
    // The widths were chosen for a narrow font; a wider one must not cut the caption off,
    // and there is room up to the boxes.
    const QFontMetrics metrics = label->fontMetrics();
    // Two spare pixels beyond the measured text.
    const int needed = metrics.horizontalAdvance(text) + 2;
    if (needed > geometry.width())
        geometry.setWidth(std::min(needed, Twips::toPixels(LabelRoom)));
    if (metrics.height() > geometry.height()) {
        // The extra height is split around the old centre, so the label stays level with its box.
        // A 20 pixel font in a 17 pixel rectangle moves the top up by 1 and the bottom down by 2;
        // the odd pixel goes below.
        const int grow = metrics.height() - geometry.height();
        geometry.adjust(0, -(grow / 2), 0, grow - grow / 2);
    }
    label->setGeometry(geometry);
    return label;
}

QLineEdit *makeText(QWidget *parent, const char *name, double left, double top, double width)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(Twips::rect(left, top, width, 375));
    return edit;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text, double left)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(Twips::rect(left, 3120, 1095, 375));
    return button;
}

// The connection of a use is closed however the operation ends.
class EndsUse
{
public:
    // Holds a reference only, so the dialog must outlive it. Created before the store is opened,
    // it also covers an exception thrown while opening.
    explicit EndsUse(frmAdressenPflegen &dialog)
        : m_dialog(dialog)
    { }
    ~EndsUse() { m_dialog.endUse(); }
    EndsUse(const EndsUse &) = delete;
    EndsUse &operator=(const EndsUse &) = delete;

private:
    frmAdressenPflegen &m_dialog;
};

// Builds the question from whatever parts of the address are filled in. Abel, Anna without a
// street in 12345 Ulm becomes „Abel, Anna“, 12345 Ulm, followed by the question whether to create
// the customer anyway.
QString duplicateQuestion(const CustomerRow &match)
{
    QStringList names;
    for (const QString &name : { match.nachname.trimmed(), match.vorname.trimmed() }) {
        if (!name.isEmpty())
            names << name;
    }
    QStringList place;
    if (!match.strasse.trimmed().isEmpty())
        place << match.strasse.trimmed();
    // The outer trim removes the space that join() leaves when the postcode or the town is empty.
    const QString town
        = QStringList({ match.plz.trimmed(), match.ort.trimmed() }).join(u' ').trimmed();
    if (!town.isEmpty())
        place << town;
    QString text = frmAdressenPflegen::tr("Es gibt bereits einen Kunden „%1“")
                       .arg(names.join(QStringLiteral(", ")));
    if (!place.isEmpty())
        text += QStringLiteral(", ") + place.join(QStringLiteral(", "));
    return text + frmAdressenPflegen::tr(". Trotzdem anlegen?");
}

} // namespace

frmAdressenPflegen::frmAdressenPflegen(const ConnectionSetting &setting, QWidget *parent)
    : QDialog(parent)
    , m_setting(setting)
{
    setObjectName(QStringLiteral("frmAdressenPflegen"));
    setWindowTitle(tr("Adressen erfassen/ändern"));
    DatabaseNotice::install();
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    holdSizeBand();

    // The box widths and the button positions given here hold only until startWindow() lays them
    // out: the 4815 wide boxes become about 4870, and the buttons move to about 4640 and 5935.
    // Tops, heights and the left edges of the boxes stay.
    nameLabel = makeLabel(this, "Label1", tr("Name:"), 240, 615);
    txtName = makeText(this, "txtName", 2160, 120, 4815);
    firstNameLabel = makeLabel(this, "Label2", tr("Vorname:"), 720, 855);
    txtVorname = makeText(this, "txtVorname", 2160, 600, 4815);
    streetLabel = makeLabel(this, "Label5", tr("Straße:"), 1200, 855);
    txtStrasse = makeText(this, "txtStrasse", 2160, 1080, 4815);
    placeLabel = makeLabel(this, "Label3", tr("PLZ/Ort:"), 1680, 735);
    txtPlz = makeText(this, "txtPlz", 2160, 1560, 1095);
    txtOrt = makeText(this, "txtOrt", 3360, 1560, 3615);
    birthDateLabel = makeLabel(this, "Label4", tr("Geburtsdatum:"), 2160, 1095);
    txtGeburtsdatum = makeText(this, "txtGeburtsdatum", 2160, 2040, 4815);
    phoneLabel = makeLabel(this, "LabelHandy", tr("Telefon/Handy:"), 2640, 1215);
    txtTelefon = makeText(this, "txtTelefon", 2160, 2520, 4815);
    btnOK = makeButton(this, "btnOK", tr("OK"), 4680);
    btnAbbrechen = makeButton(this, "btnAbbrechen", tr("Abbrechen"), 5880);
    // Enter in a text box therefore acts as OK.
    btnOK->setDefault(true);
    // A box takes no more than its column holds.
    for (int i = 0; i < AddressStore::FieldCount; ++i) {
        // The date reports 0 for no limit. Passing that on would let the box take no text at all,
        // so it is skipped.
        if (const int longest = AddressStore::maxLength(AddressStore::Field(i)); longest > 0)
            box(AddressStore::Field(i))->setMaxLength(longest);
    }

    nameLabel->setBuddy(txtName);
    firstNameLabel->setBuddy(txtVorname);
    streetLabel->setBuddy(txtStrasse);
    placeLabel->setBuddy(txtPlz);
    birthDateLabel->setBuddy(txtGeburtsdatum);
    phoneLabel->setBuddy(txtTelefon);

    // Each call continues from the widget the one before it placed, so the calls must stay in this
    // order.
    QWidget::setTabOrder(txtName, txtVorname);
    QWidget::setTabOrder(txtVorname, txtStrasse);
    QWidget::setTabOrder(txtStrasse, txtPlz);
    QWidget::setTabOrder(txtPlz, txtOrt);
    QWidget::setTabOrder(txtOrt, txtGeburtsdatum);
    QWidget::setTabOrder(txtGeburtsdatum, txtTelefon);
    QWidget::setTabOrder(txtTelefon, btnOK);
    QWidget::setTabOrder(btnOK, btnAbbrechen);

    connect(btnOK, &QPushButton::clicked, this, &frmAdressenPflegen::btnOK_Click);
    connect(btnAbbrechen, &QPushButton::clicked, this, &frmAdressenPflegen::btnAbbrechen_Click);

    // Comes last because it clears, focuses and lays out the widgets created above.
    startWindow();
}

frmAdressenPflegen::~frmAdressenPflegen() = default;

// Returns the new customer's key, or 0 when cancelled. An exception from opening the store reaches
// the caller, after EndsUse has closed what was open.
qint32 frmAdressenPflegen::NeueAdresse()
{
    const EndsUse ends(*this);
    if (!beginNew())
        return 0;
    exec();
    return Abgebrochen ? 0 : m_store.key();
}

// True only after a successful store. A customer that does not exist gives false without the
// dialog being shown.
bool frmAdressenPflegen::AdresseBearbeiten(qint32 IDKunde)
{
    const EndsUse ends(*this);
    if (!beginEdit(IDKunde))
        return false;
    exec();
    return !Abgebrochen;
}

bool frmAdressenPflegen::beginNew()
{
    AktuelleIDKunde = 0;
    // Cancelled until OK says otherwise, so a use that ends early never counts as stored.
    Abgebrochen = true;
    startWindow();
    // AktuelleIDKunde is 0 here, which makes the store open Kunden without reading a row; addNew()
    // needs that record set.
    KundeOeffnen();
    m_store.addNew();
    return true;
}

bool frmAdressenPflegen::beginEdit(qint32 IDKunde)
{
    AktuelleIDKunde = IDKunde;
    Abgebrochen = true;
    startWindow();
    // A key of 0 or below would open the store for a new customer, so it goes straight to the
    // message instead.
    if (IDKunde > 0) {
        KundeOeffnen();
        if (m_store.hasRow()) {
            const AddressStore::Texts texts = m_store.read();
            for (int i = 0; i < AddressStore::FieldCount; ++i)
                box(AddressStore::Field(i))->setText(texts.at(std::size_t(i)));
            return true;
        }
        // Closed before the message, so that no connection is held while the user reads it.
        m_store.close();
    }
    // The dialog itself is not shown yet, so the message belongs to its parent.
    MessageBox::information(
        parentWidget(), AddressStore::notFoundMessage(IDKunde), QString(), QMessageBox::Warning);
    return false;
}

void frmAdressenPflegen::endUse()
{
    m_store.close();
}

void frmAdressenPflegen::KundeOeffnen()
{
    m_store.open(AktuelleIDKunde, m_setting);
}

// Puts a reused window back to its starting state, without the last customer's texts, size or
// focus.
void frmAdressenPflegen::startWindow()
{
    for (int i = 0; i < AddressStore::FieldCount; ++i)
        box(AddressStore::Field(i))->clear();
    // Comes before the resize: Form_Resize() does not fit the size of a maximized window.
    setWindowState(Qt::WindowNoState);
    resize(Twips::size(AddressLayout::ClientWidth, AddressLayout::ClientHeight));
    Form_Resize();
    txtName->setFocus(Qt::OtherFocusReason);
}

void frmAdressenPflegen::btnOK_Click()
{
    // A failed store leaves this false while the window stays open. That does no harm to the
    // result, since the dialog then ends either through a later successful OK or through reject(),
    // which sets it back to true.
    Abgebrochen = false;
    if (storeEntries())
        accept();
}

void frmAdressenPflegen::btnAbbrechen_Click()
{
    reject();
}

// QDialog also calls this for Esc and for the title bar's close button, so those cancel just like
// Abbrechen.
void frmAdressenPflegen::reject()
{
    // Every way of closing other than "OK" cancels: nothing is written.
    Abgebrochen = true;
    QDialog::reject();
}

// Returns true only when the row is stored. The order matters: assign() checks the texts before
// the duplicate search uses them, and the question comes before save() because afterwards the row
// would already exist.
bool frmAdressenPflegen::storeEntries()
{
    try {
        if (!m_store.isOpen()) {
            reportFailure({ AddressStore::Failure::Kind::Database, std::nullopt,
                tr("Die Verbindung zur Datenbank ist geschlossen.") });
            return false;
        }
        const AddressStore::Texts texts = entries();
        if (const auto failure = m_store.assign(texts)) {
            reportFailure(*failure);
            return false;
        }
        // Only a new customer is checked; changing an existing one asks nothing.
        if (m_store.isNew()) {
            if (const auto match = m_store.findDuplicate(texts)) {
                if (MessageBox::question(
                        this, duplicateQuestion(*match), QString(), QMessageBox::No)
                    != QMessageBox::Yes)
                    return false;
            }
        }
        if (const auto failure = m_store.save()) {
            reportFailure(*failure);
            return false;
        }
    } catch (...) {
        // The entries stay, so nothing typed is lost.
        ErrorReport::show(this, std::current_exception());
        return false;
    }
    return true;
}

// Shows the message for the kind of failure and then, if a field was refused, leads the user to
// its box.
void frmAdressenPflegen::reportFailure(const AddressStore::Failure &failure)
{
    switch (failure.kind) {
    case AddressStore::Failure::Kind::Input:
        MessageBox::information(this, tr("Es sind Eingabefehler in der Maske!"),
            tr("Eingabefehler!"), QMessageBox::NoIcon,
            failure.field ? fieldCaption(*failure.field) + QStringLiteral(": ") + failure.detail
                          : failure.detail);
        break;
    case AddressStore::Failure::Kind::ChangedElsewhere:
        MessageBox::information(this,
            tr("Der Kunde wurde inzwischen an anderer Stelle geändert oder gelöscht. Ihre "
               "Änderungen "
               "wurden nicht gespeichert, damit sie die anderen nicht überschreiben.\n\n"
               "Brechen Sie ab und öffnen Sie den Kunden erneut."),
            QString(), QMessageBox::Warning);
        break;
    case AddressStore::Failure::Kind::Database:
        MessageBox::error(this,
            tr("Der Kunde konnte nicht gespeichert werden; Ihre Eingaben sind noch da.\n\n%1")
                .arg(failure.detail));
        break;
    }
    // The focus moves after the message is closed. The refused text is selected, so typing
    // replaces it at once.
    if (failure.field) {
        QLineEdit *refused = box(*failure.field);
        refused->setFocus(Qt::OtherFocusReason);
        refused->selectAll();
    }
}

// Links the store's fields to the boxes. The loops over Field(i) rely on it to clear, fill, limit
// and read the boxes by index.
QLineEdit *frmAdressenPflegen::box(AddressStore::Field field) const
{
    switch (field) {
    case AddressStore::Field::Nachname:
        return txtName;
    case AddressStore::Field::Vorname:
        return txtVorname;
    case AddressStore::Field::Strasse:
        return txtStrasse;
    case AddressStore::Field::Plz:
        return txtPlz;
    case AddressStore::Field::Ort:
        return txtOrt;
    case AddressStore::Field::Geburtsdatum:
        return txtGeburtsdatum;
    case AddressStore::Field::Telefonnummer:
        break;
    }
    return txtTelefon;
}

QString frmAdressenPflegen::fieldCaption(AddressStore::Field field)
{
    // As the labels say, the shared "PLZ/Ort:" split in two.
    switch (field) {
    case AddressStore::Field::Nachname:
        return tr("Name");
    case AddressStore::Field::Vorname:
        return tr("Vorname");
    case AddressStore::Field::Strasse:
        return tr("Straße");
    case AddressStore::Field::Plz:
        return tr("PLZ");
    case AddressStore::Field::Ort:
        return tr("Ort");
    case AddressStore::Field::Geburtsdatum:
        return tr("Geburtsdatum");
    case AddressStore::Field::Telefonnummer:
        break;
    }
    return tr("Telefon/Handy");
}

// The position in the array is the enum value, the same index assign() uses to find each text.
AddressStore::Texts frmAdressenPflegen::entries() const
{
    AddressStore::Texts texts;
    for (int i = 0; i < AddressStore::FieldCount; ++i)
        texts.at(std::size_t(i)) = box(AddressStore::Field(i))->text();
    return texts;
}

void frmAdressenPflegen::holdSizeBand()
{
    // Constraints let dragging stop at the limits instead of snapping.
    const QSizeF narrowest = AddressLayout::fitClientSize(QSizeF(0, 0));
    // A width of 0 is raised to 7230 twips and one of 1e6 cut to 10760, the outer limits less the
    // frame of 240. Both heights come out as 3675, so the window can only be stretched sideways.
    const QSizeF widest = AddressLayout::fitClientSize(QSizeF(1e6, 0));
    setMinimumSize(Twips::toPixels(narrowest.width()), Twips::toPixels(narrowest.height()));
    setMaximumSize(Twips::toPixels(widest.width()), Twips::toPixels(widest.height()));
}

// Brings the client area back within the size band and then sets the widths and positions that
// depend on it.
void frmAdressenPflegen::Form_Resize()
{
    // The resize() below can send a resize event that leads back here; the flag ends that inner
    // call and leaves the layout to the outer one.
    if (m_adjusting)
        return;
    m_adjusting = true;
    // A minimized, maximized or full screen window keeps the size it was given; only its contents
    // are laid out to the width.
    if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
        const QSizeF client(Twips::fromPixels(width()), Twips::fromPixels(height()));
        const QSizeF fitted = AddressLayout::fitClientSize(client);
        // Where twips do not fall on whole pixels the two sizes can differ slightly although the
        // window fits; resizing to the same pixels then changes nothing.
        if (fitted != client)
            resize(Twips::toPixels(fitted.width()), Twips::toPixels(fitted.height()));
    }
    // The width is read again because the resize above may have changed it.
    const AddressLayout::Columns columns
        = AddressLayout::forClientWidth(Twips::fromPixels(width()));
    const auto setWidth = [](QWidget *widget, double twips) {
        widget->resize(Twips::toPixels(twips), widget->height());
    };
    setWidth(txtOrt, columns.ortWidth);
    for (QLineEdit *wide : { txtGeburtsdatum, txtName, txtStrasse, txtTelefon, txtVorname })
        setWidth(wide, columns.boxWidth);
    btnAbbrechen->move(Twips::toPixels(columns.abbrechenLeft), btnAbbrechen->y());
    btnOK->move(Twips::toPixels(columns.okLeft), btnOK->y());
    m_adjusting = false;
}

void frmAdressenPflegen::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    Form_Resize();
}

void frmAdressenPflegen::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window restored from the task bar keeps its size and place.
    if (!event->spontaneous()) {
        // The size is set before centring, which would otherwise work with the size left from
        // before.
        resize(Twips::size(AddressLayout::ClientWidth, AddressLayout::ClientHeight));
        DialogPlacement::centreOnOwner(this);
    }
    // Called even when the size did not change, since then no resize event would lay out the
    // contents.
    Form_Resize();
}
