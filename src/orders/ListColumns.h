#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <QVariant>

struct ArticleRow;
class QLocale;

#include <array>
#include <cstddef>

// One column of a list in the order dialog: its header text, where header and cells align, and
// its width in twips. A model keeps one table of these, in the order of its Column enum.
struct ListColumn
{
    const char16_t *title;
    Qt::Alignment alignment;
    double width; // twips
};

template <std::size_t N> class ListColumns
{
public:
    constexpr explicit ListColumns(std::array<ListColumn, N> columns)
        : m_columns(columns)
    { }

    QString title(int column) const
    {
        return contains(column) ? QString::fromUtf16(m_columns[std::size_t(column)].title)
                                : QString();
    }
    Qt::Alignment alignment(int column) const
    {
        return contains(column) ? m_columns[std::size_t(column)].alignment : Qt::AlignLeft;
    }
    double width(int column) const
    {
        return contains(column) ? m_columns[std::size_t(column)].width : 0;
    }

    // The value of Qt::TextAlignmentRole, for header and cells alike.
    QVariant alignmentRole(int column) const
    {
        return QVariant::fromValue(alignment(column) | Qt::AlignVCenter);
    }

    // The horizontal header's title and alignment; an invalid value for any other role.
    QVariant header(int section, int role) const
    {
        if (role == Qt::DisplayRole)
            return title(section);
        if (role == Qt::TextAlignmentRole)
            return alignmentRole(section);
        return QVariant();
    }
    // What the model's headerData() gives: these columns' header, the model's own otherwise.
    QVariant headerData(
        const QAbstractItemModel &model, int section, Qt::Orientation orientation, int role) const
    {
        if (orientation != Qt::Horizontal || !contains(section))
            return model.QAbstractItemModel::headerData(section, orientation, role);
        return header(section, role);
    }

    static constexpr bool contains(int column) { return column >= 0 && std::size_t(column) < N; }

private:
    std::array<ListColumn, N> m_columns;
};

// Both lists end with the same cells of an article, in this order: name, category, net price
// and VAT rate. The text of the cell at that offset from the name's column; an invalid value
// outside them.
QVariant articleCellText(const ArticleRow &article, int fromName, const QLocale &locale);
