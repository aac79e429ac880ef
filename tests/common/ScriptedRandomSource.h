#pragma once

#include "data/KundoraError.h"
#include "data/RandomSource.h"

#include <QList>

// Hands out a given list of values in order; running past its end is an error.
class ScriptedRandomSource : public RandomSource
{
public:
    explicit ScriptedRandomSource(QList<double> values = {})
        : m_values(std::move(values))
    { }
    double next() override
    {
        if (m_position >= m_values.size())
            throw KundoraError::program(
                QStringLiteral("Keine weiteren Zufallswerte vorgegeben (%1 verbraucht)")
                    .arg(m_position));
        return m_values.at(m_position++);
    }
    int drawn() const { return m_position; }
    int remaining() const { return int(m_values.size()) - m_position; }

private:
    QList<double> m_values;
    int m_position = 0;
};
