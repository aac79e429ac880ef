#pragma once

#include "data/Currency.h"

#include <QDialog>
#include <QString>
#include <QStringView>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The calculator's window. The result follows every keystroke; bad input shows a hint in the
// result area and leaves the typed text as it is. Everything the user does can also be done
// through the operations below, so tests need no exec().
class CurrencyCalculatorDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CurrencyCalculatorDialog(QWidget *parent = nullptr);

    void setAmountText(const QString &text);
    QString amountText() const;

    // Codes as in EuroConversion ("EUR", "DEM"); false, and nothing changes, for an unknown code.
    bool setFromCurrency(QStringView code);
    bool setToCurrency(QStringView code);
    QString fromCurrency() const;
    QString toCurrency() const;
    void swapCurrencies();

    // The exact converted amount; empty while a hint is shown instead.
    std::optional<Currency> result() const { return m_result; }
    // What the result area shows: the rounded result with its code, or the hint.
    QString resultText() const;
    QString rateLineText() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum class Look { Result, Hint, Error };

    void recalculate();
    void showText(const QString &text, Look look);

    QLineEdit *m_amount = nullptr;
    QComboBox *m_from = nullptr;
    QComboBox *m_to = nullptr;
    QLabel *m_resultLabel = nullptr;
    QLabel *m_rateLine = nullptr;
    QPushButton *m_swap = nullptr;
    QPushButton *m_close = nullptr;
    std::optional<Currency> m_result;
};
