/*
 * Moves one customer's texts between the editor and a row in Kunden. open() makes a connection and
 * a record set on it; read() or addNew() follows, then assign() puts the texts into the pending
 * row and save() writes it. Refusals the editor can explain come back as a Failure, while other
 * errors stay exceptions. m_new and m_key tell a new row from a stored one, and close() ends the
 * use.
 */
#include "addresses/AddressStore.h"

#include "data/CustomerStore.h"
#include "data/DatabaseTask.h"
#include "data/DateValue.h"
#include "data/KundoraError.h"
#include "data/Schema.h"

#include <QCoreApplication>

namespace {

// The same order as the enum, whose values index Texts. It also decides which of several bad texts
// is reported, since assignRow() stops at the first.
constexpr std::array<AddressStore::Field, AddressStore::FieldCount> AllFields {
    AddressStore::Field::Nachname,
    AddressStore::Field::Vorname,
    AddressStore::Field::Strasse,
    AddressStore::Field::Plz,
    AddressStore::Field::Ort,
    AddressStore::Field::Geburtsdatum,
    AddressStore::Field::Telefonnummer,
};

const QString &text(const AddressStore::Texts &texts, AddressStore::Field field)
{
    return texts.at(std::size_t(field));
}

} // namespace

QString AddressStore::columnName(Field field)
{
    switch (field) {
    case Field::Nachname:
        return QStringLiteral("Nachname");
    case Field::Vorname:
        return QStringLiteral("Vorname");
    case Field::Strasse:
        return QStringLiteral("Straße");
    case Field::Plz:
        return QStringLiteral("PLZ");
    case Field::Ort:
        return QStringLiteral("Ort");
    case Field::Geburtsdatum:
        return QStringLiteral("Geburtsdatum");
    case Field::Telefonnummer:
        // The last enumerator leaves the switch for the return below, so that every path returns a
        // name.
        break;
    }
    return QStringLiteral("Telefonnummer");
}

int AddressStore::maxLength(Field field)
{
    // The limit is looked up in the schema by column name, so the names in columnName() must match
    // the schema's.
    const TableInfo &kunden = Schema::table(Table::Kunden);
    return kunden.columns.at(kunden.indexOf(columnName(field))).maxLength;
}

AddressStore::~AddressStore()
{
    close();
}

// The connection and the record set live on the database thread (DatabaseTask): every use of
// them is a step there, so the window keeps painting while the database makes it wait.
void AddressStore::open(qint32 key, const ConnectionSetting &setting)
{
    // A second open() drops the earlier use first, and the cleared key and flag hold if opening
    // fails.
    close();
    m_key = 0;
    m_new = false;
    try {
        DatabaseTask::run([&] {
            cnAdresse = std::make_unique<Connection>(setting);
            if (key > 0)
                rsAdresse.emplace(Recordset::byKey(*cnAdresse, Table::Kunden, key));
            else
                rsAdresse.emplace(*cnAdresse, Table::Kunden);
        });
    } catch (...) {
        // The connection may already exist when the record set fails; closing it keeps isOpen()
        // from reporting a half-opened use.
        close();
        throw;
    }
    m_key = key > 0 ? key : 0;
}

bool AddressStore::hasRow()
{
    // A new row counts although the record set was opened without reading any.
    return DatabaseTask::run(
        [this] { return rsAdresse && rsAdresse->isOpen() && (m_new || !rsAdresse->eof()); });
}

void AddressStore::addNew()
{
    // The flags follow the step, so a failure in addNew() leaves them unchanged.
    DatabaseTask::run([this] { rsAdresse->addNew(); });
    m_new = true;
    m_key = 0;
}

AddressStore::Texts AddressStore::read()
{
    return DatabaseTask::run([this] { return readRow(); });
}

AddressStore::Texts AddressStore::readRow()
{
    Texts texts;
    for (Field field : AllFields) {
        const FieldValue value = rsAdresse->field(columnName(field));
        QString &box = texts.at(std::size_t(field));
        if (value.isNull())
            box.clear();
        else if (value.kind() == FieldValue::Kind::Date)
            box = value.toDate().toText();
        else
            box = value.toText();
    }
    return texts;
}

std::optional<AddressStore::Failure> AddressStore::assign(const Texts &texts)
{
    return DatabaseTask::run([&] { return assignRow(texts); });
}

std::optional<AddressStore::Failure> AddressStore::assignRow(const Texts &texts)
{
    // A refusal leaves the fields before it assigned in the pending row. Nothing is stored by
    // that, and the next attempt assigns all the fields again from the start.
    for (Field field : AllFields) {
        const QString &typed = text(texts, field);
        // The two refusals a user can mend, told in the user's terms.
        if (const int longest = maxLength(field); longest > 0 && typed.size() > longest)
            return Failure { Failure::Kind::Input, field,
                QCoreApplication::translate("AddressStore", "höchstens %1 Zeichen.").arg(longest) };
        // A blank birth date skips both checks and goes to the record set as typed.
        if (field == Field::Geburtsdatum && !typed.trimmed().isEmpty()) {
            const std::optional<DateValue> date = DateValue::fromText(typed);
            if (!date)
                return Failure { Failure::Kind::Input, field,
                    QCoreApplication::translate("AddressStore", "%1 ist kein Datum.")
                        .arg(KundoraError::echo(typed)) };
            // Today's date still passes; tomorrow's is the first one refused.
            if (date->date() > QDate::currentDate())
                return Failure { Failure::Kind::Input, field,
                    QCoreApplication::translate("AddressStore",
                        "%1 liegt nach dem heutigen Tag; ein Geburtsdatum kann nicht in der "
                        "Zukunft liegen.")
                        .arg(date->toText()) };
        }
        try {
            rsAdresse->setField(columnName(field), FieldValue(text(texts, field)));
        } catch (const KundoraError &error) {
            // What the record set itself refuses is also tied to its field, so the editor can lead
            // the user to the right box.
            return Failure { Failure::Kind::Input, field, error.message() };
        }
    }
    return std::nullopt;
}

std::optional<CustomerRow> AddressStore::findDuplicate(const Texts &texts)
{
    return DatabaseTask::run([&] {
        // Key 0 excludes no customer; when editing, the row's own key keeps it from matching
        // itself.
        CustomerStore customers(*cnAdresse);
        return customers.findDuplicate(text(texts, Field::Nachname), text(texts, Field::Vorname),
            text(texts, Field::Plz), m_new ? 0 : m_key);
    });
}

std::optional<AddressStore::Failure> AddressStore::save()
{
    try {
        DatabaseTask::run([this] {
            rsAdresse->update();
            // The key is read between update() and close(): before the update a new row has no
            // stored key, and after the close there is no row to read. If update() throws, neither
            // line runs and the record set stays open.
            m_key = rsAdresse->field(QStringLiteral("IDKunde")).toInt32();
            rsAdresse->close();
        });
    } catch (const KundoraError &error) {
        if (error.number() == KundoraError::ChangedElsewhere)
            return Failure { Failure::Kind::ChangedElsewhere, std::nullopt, error.message() };
        return Failure { Failure::Kind::Database, std::nullopt, error.numberedMessage() };
    }
    m_new = false;
    return std::nullopt;
}

void AddressStore::close()
{
    // With nothing open, as after a failed open() or a second close(), no step is sent to the
    // database thread.
    if (!rsAdresse && !cnAdresse)
        return;
    // Quick, and run from destructors: no events are handled meanwhile.
    DatabaseTask::runBlocking([this] {
        // The record set's queries go before the connection they run on.
        rsAdresse.reset();
        if (cnAdresse)
            cnAdresse->close();
        cnAdresse.reset();
    });
}

QString AddressStore::notFoundMessage(qint32 key)
{
    return QCoreApplication::translate("AddressStore",
        "Den Kunden mit der ID %1 gibt es nicht; vielleicht wurde er "
        "inzwischen gelöscht.")
        .arg(key);
}
