#include "currency/CurrencyCalculator.h"

#include "currency/CurrencyCalculatorDialog.h"
#include "currency/EuroConversion.h"

#include <QApplication>

void CurrencyCalculator::Start(int mode)
{
    // Parented to the calling window so it opens centred over it.
    CurrencyCalculatorDialog dialog(QApplication::activeWindow());
    if (mode == 2) {
        dialog.setFromCurrency(u"DEM");
        dialog.setToCurrency(EuroConversion::EuroCode);
    } else {
        dialog.setFromCurrency(EuroConversion::EuroCode);
        dialog.setToCurrency(u"DEM");
    }
    dialog.exec();
}
