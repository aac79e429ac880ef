/*
 * Builds a window of fixed size that converts an amount between two currencies while the user
 * types. The constructor fills both currency boxes from EuroConversion::currencies() and connects
 * the inputs to recalculate, which parses the amount with NumberParser, converts it with
 * EuroConversion::convert and hands the outcome to showText. The public setters change the widgets
 * themselves, so their signals lead to the same recalculation as typing does. The selected codes
 * live in the item data of the boxes, and m_result keeps the converted amount with its four
 * places, apart from the rounded text on display.
 */
#include "currency/CurrencyCalculatorDialog.h"

#include "currency/EuroConversion.h"
#include "data/NumberParser.h"
#include "ui/DialogPlacement.h"

#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// 12345600 ten-thousandths are 1234.56. Formatting the sample in the locale shows the user the
// decimal sign that the parser, given the same locale, works with.
QString exampleAmount(const QLocale &locale)
{
    return Currency::fromTenThousandths(12345600).toString(locale, 2);
}

QString ratePiece(QStringView code, const QLocale &locale)
{
    return EuroConversion::rateText(code, locale) + u' ' + code.toString();
}

const QString OneRate = QStringLiteral("Amtlicher Kurs: 1 EUR = ");
const QString TwoRates = QStringLiteral("Amtliche Kurse: 1 EUR = ");
const QString RateJoin = QStringLiteral(" = ");

// Rates are always published per euro, so a pair of national currencies shows both.
QString rateLine(const QString &from, const QString &to, const QLocale &locale)
{
    // The euro adds no piece, and a repeated one is dropped: EUR to DEM gives "Amtlicher Kurs: 1
    // EUR = 1,95583 DEM", DEM to FRF gives "Amtliche Kurse: 1 EUR = 1,95583 DEM = 6,55957 FRF",
    // and DEM to DEM shows the single rate.
    QStringList pieces;
    for (const QString &code : { from, to }) {
        if (code != EuroConversion::EuroCode && !pieces.contains(ratePiece(code, locale)))
            pieces << ratePiece(code, locale);
    }
    // Euro to euro has no rate to state, so the line stays blank.
    if (pieces.isEmpty())
        return QString();
    return (pieces.size() == 1 ? OneRate : TwoRates) + pieces.join(RateJoin);
}

// Wide enough for the longest rate line of any pair, so the window never changes its width.
int widestRateLine(const QFontMetrics &metrics, const QLocale &locale)
{
    // Sorted widest first, the first two entries bound the two pieces a line can hold, without
    // trying the pairs one by one. value() yields 0 for a missing entry, so a shorter table would
    // do no harm.
    QList<int> widths;
    for (const EuroConversion::EuroCurrency &currency : EuroConversion::currencies())
        widths << metrics.horizontalAdvance(ratePiece(currency.code, locale));
    std::sort(widths.begin(), widths.end(), std::greater<>());
    return metrics.horizontalAdvance(TwoRates + RateJoin) + widths.value(0) + widths.value(1);
}

} // namespace

CurrencyCalculatorDialog::CurrencyCalculatorDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCurrencyCalculator"));
    setWindowTitle(QStringLiteral("Währungsrechner"));

    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QStringLiteral("txtBetrag"));
    m_amount->setPlaceholderText(exampleAmount(locale()));
    m_amount->setAlignment(Qt::AlignRight);

    m_from = new QComboBox(this);
    m_from->setObjectName(QStringLiteral("cboVon"));
    m_to = new QComboBox(this);
    m_to->setObjectName(QStringLiteral("cboNach"));
    // The item text is for reading, the item data carries the bare code that the setters search
    // for and the getters return. Both boxes get the same order, which swapCurrencies relies on.
    for (const EuroConversion::EuroCurrency &currency : EuroConversion::currencies()) {
        const QString code = currency.code.toString();
        m_from->addItem(EuroConversion::displayName(code), code);
        m_to->addItem(EuroConversion::displayName(code), code);
    }
    m_from->setMaxVisibleItems(12);
    m_to->setMaxVisibleItems(12);

    m_swap = new QPushButton(QStringLiteral("&Tauschen"), this);
    m_swap->setObjectName(QStringLiteral("cmdTauschen"));
    m_swap->setToolTip(QStringLiteral("Ausgangs- und Zielwährung tauschen"));
    // Enter in the amount field must not swap; it closes like the default button.
    m_swap->setAutoDefault(false);

    m_resultLabel = new QLabel(this);
    m_resultLabel->setObjectName(QStringLiteral("lblErgebnis"));
    m_resultLabel->setFrameShape(QFrame::StyledPanel);
    m_resultLabel->setFrameShadow(QFrame::Sunken);
    m_resultLabel->setWordWrap(true);
    m_resultLabel->setMargin(4);
    m_resultLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for a two-line hint, so that the window never jumps while one types.
    m_resultLabel->setFixedHeight(2 * fontMetrics().lineSpacing() + 2 * m_resultLabel->margin()
        + 2 * m_resultLabel->frameWidth() + 4);

    m_rateLine = new QLabel(this);
    m_rateLine->setObjectName(QStringLiteral("lblKurs"));
    // A palette role instead of a fixed colour lets the muted text follow the colour scheme.
    m_rateLine->setForegroundRole(QPalette::PlaceholderText);

    m_close = new QPushButton(QStringLiteral("Schließen"), this);
    m_close->setObjectName(QStringLiteral("cmdSchliessen"));
    m_close->setDefault(true);

    auto *amountCaption = new QLabel(QStringLiteral("&Betrag:"), this);
    amountCaption->setObjectName(QStringLiteral("lblBetrag"));
    amountCaption->setBuddy(m_amount);
    auto *fromCaption = new QLabel(QStringLiteral("&Von:"), this);
    fromCaption->setObjectName(QStringLiteral("lblVon"));
    fromCaption->setBuddy(m_from);
    auto *toCaption = new QLabel(QStringLiteral("&Nach:"), this);
    toCaption->setObjectName(QStringLiteral("lblNach"));
    toCaption->setBuddy(m_to);
    auto *resultCaption = new QLabel(QStringLiteral("Ergebnis:"), this);
    resultCaption->setObjectName(QStringLiteral("lblErgebnisTitel"));

    auto *grid = new QGridLayout;
    grid->addWidget(amountCaption, 0, 0);
    grid->addWidget(m_amount, 0, 1);
    grid->addWidget(fromCaption, 1, 0);
    grid->addWidget(m_from, 1, 1);
    // The button spans both currency rows, so it sits halfway between the two boxes it swaps.
    grid->addWidget(m_swap, 1, 2, 2, 1, Qt::AlignVCenter);
    grid->addWidget(toCaption, 2, 0);
    grid->addWidget(m_to, 2, 1);
    grid->addWidget(resultCaption, 3, 0, Qt::AlignTop | Qt::AlignLeft);
    grid->addWidget(m_resultLabel, 3, 1);
    grid->addWidget(m_rateLine, 4, 1);
    grid->setColumnStretch(1, 1);
    // The result and the rate line share one width, at least 300 pixels. It is measured with the
    // font of the rate line, as that is the text that must fit on one line.
    const int valueWidth = std::max(300, widestRateLine(m_rateLine->fontMetrics(), locale()));
    m_resultLabel->setFixedWidth(valueWidth);
    m_rateLine->setFixedWidth(valueWidth);
    // the caption sits level with the first line of the result
    resultCaption->setContentsMargins(0, 6, 0, 0);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    // The layout holds the window at its size hint, so the user cannot resize it. Together with
    // the fixed label sizes this keeps the window still while texts change.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(m_amount, m_from);
    setTabOrder(m_from, m_to);
    setTabOrder(m_to, m_swap);
    setTabOrder(m_swap, m_close);

    // The defaults are set before the signals are connected, so the constructor calculates once,
    // at its end, and not for each box.
    setFromCurrency(EuroConversion::EuroCode);
    setToCurrency(u"DEM");

    connect(m_amount, &QLineEdit::textChanged, this, &CurrencyCalculatorDialog::recalculate);
    connect(m_from, &QComboBox::currentIndexChanged, this, &CurrencyCalculatorDialog::recalculate);
    connect(m_to, &QComboBox::currentIndexChanged, this, &CurrencyCalculatorDialog::recalculate);
    connect(m_swap, &QPushButton::clicked, this, &CurrencyCalculatorDialog::swapCurrencies);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);

    m_amount->setFocus();
    recalculate();
}

// A changed text emits textChanged, so result() is up to date when this returns. Setting the same
// text again emits nothing, and the earlier result still holds.
void CurrencyCalculatorDialog::setAmountText(const QString &text)
{
    m_amount->setText(text);
}

QString CurrencyCalculatorDialog::amountText() const
{
    return m_amount->text();
}

// The search is exact and case-sensitive, so "dem" is refused where "DEM" is found. A new index
// triggers recalculate through the connected signal; selecting the current one again does not.
bool CurrencyCalculatorDialog::setFromCurrency(QStringView code)
{
    const int index = m_from->findData(code.toString());
    if (index < 0)
        return false;
    m_from->setCurrentIndex(index);
    return true;
}

bool CurrencyCalculatorDialog::setToCurrency(QStringView code)
{
    const int index = m_to->findData(code.toString());
    if (index < 0)
        return false;
    m_to->setCurrentIndex(index);
    return true;
}

QString CurrencyCalculatorDialog::fromCurrency() const
{
    return m_from->currentData().toString();
}

QString CurrencyCalculatorDialog::toCurrency() const
{
    return m_to->currentData().toString();
}

void CurrencyCalculatorDialog::swapCurrencies()
{
    // Both indexes are read before either box changes, or the second would receive the value just
    // written to the first.
    const int fromIndex = m_from->currentIndex();
    const int toIndex = m_to->currentIndex();
    // one recalculation for the pair, not a half-swapped one in between
    {
        const QSignalBlocker blockFrom(m_from);
        const QSignalBlocker blockTo(m_to);
        m_from->setCurrentIndex(toIndex);
        m_to->setCurrentIndex(fromIndex);
    }
    // The blocked signals did not reach recalculate, so it is called here. The typed amount stays
    // and is now read in the other currency.
    recalculate();
}

QString CurrencyCalculatorDialog::resultText() const
{
    return m_resultLabel->text();
}

QString CurrencyCalculatorDialog::rateLineText() const
{
    return m_rateLine->text();
}

void CurrencyCalculatorDialog::recalculate()
{
    const QString from = fromCurrency();
    const QString to = toCurrency();

    // The rates depend on the two codes alone, so they are shown even when the amount cannot be
    // read.
    m_rateLine->setText(rateLine(from, to, locale()));

    // Cleared before the first early return, so that no refused input leaves an older amount
    // behind in result().
    m_result.reset();
    const NumberParser::Result<Currency> amount
        = NumberParser::toCurrency(m_amount->text(), locale());
    if (!amount) {
        const QString example = exampleAmount(locale());
        switch (amount.refusal()) {
        // An empty field is no mistake yet, so it gets the muted hint look, while the other
        // refusals appear as errors.
        case NumberParser::Refusal::Empty:
            showText(
                QStringLiteral("Bitte einen Betrag eingeben, z. B. %1").arg(example), Look::Hint);
            break;
        case NumberParser::Refusal::NotANumber:
            showText(QStringLiteral("Das ist kein Betrag.\nBitte eine Zahl eingeben, z. B. %1")
                         .arg(example),
                Look::Error);
            break;
        case NumberParser::Refusal::TooManyPlaces:
            showText(
                QStringLiteral("Bitte höchstens vier Nachkommastellen eingeben."), Look::Error);
            break;
        case NumberParser::Refusal::OutOfRange:
            showText(QStringLiteral("Der Betrag ist zu groß."), Look::Error);
            break;
        }
        return;
    }
    // The codes come from the boxes and are therefore known to EuroConversion, which leaves a
    // result beyond the range of the type as the reason for an empty value.
    const std::optional<Currency> converted = EuroConversion::convert(amount.value(), from, to);
    if (!converted) {
        showText(QStringLiteral("Das Ergebnis ist zu groß für den Rechner."), Look::Error);
        return;
    }
    // The stored amount keeps four places and the text shows two: 100 DEM are stored as 51.1292
    // EUR and shown as 51.13 in the locale's format.
    m_result = converted;
    showText(converted->toString(locale(), 2) + u' ' + to, Look::Result);
}

void CurrencyCalculatorDialog::showText(const QString &text, Look look)
{
    // Starts from the dialog's font and palette, not from the label's own. Otherwise the factor
    // 1.2 would enlarge the text again with each keystroke, and the error colour would stay on for
    // the next result.
    QFont font = this->font();
    QPalette palette = this->palette();
    if (look == Look::Result) {
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.2);
    } else if (look == Look::Error) {
        palette.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x20));
    } else {
        palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    }
    m_resultLabel->setFont(font);
    m_resultLabel->setPalette(palette);
    m_resultLabel->setAlignment(
        (look == Look::Result ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    m_resultLabel->setText(text);
}

void CurrencyCalculatorDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored. Skipping it leaves a window the user has moved where it is.
    if (!event->spontaneous())
        DialogPlacement::centreOnOwner(this);
}
