#pragma once

#include "data/Connection.h"
#include "data/ConnectionSetting.h"
#include "data/CustomerDirectory.h"
#include "data/Recordset.h"

#include <QString>

#include <array>
#include <memory>
#include <optional>

// One use of the address editor without its window: the connection and the record set on
// Kunden, the customer's seven texts into and out of its row, and the store.
class AddressStore
{
public:
    // The seven boxes, in the order their texts are assigned.
    enum class Field { Nachname, Vorname, Strasse, Plz, Ort, Geburtsdatum, Telefonnummer };
    static constexpr int FieldCount = 7;
    using Texts = std::array<QString, FieldCount>;
    static QString columnName(Field field);
    // The most characters the field's column holds; 0 for the date, which has no such limit.
    static int maxLength(Field field);

    struct Failure
    {
        enum class Kind {
            Input, // a text the column cannot take
            ChangedElsewhere, // another client changed or deleted the row since it was read
            Database, // the database refused the store for another reason
        };
        Kind kind;
        std::optional<Field> field; // the refused text, for input errors
        // For input errors why the text was refused, as a sentence ("höchstens 50 Zeichen.");
        // otherwise the database's message, for a refusal with its number ("Fehler 3000: …").
        QString detail;
    };

    AddressStore() = default;
    ~AddressStore();
    AddressStore(const AddressStore &) = delete;
    AddressStore &operator=(const AddressStore &) = delete;

    // Opens cnAdresse and rsAdresse: for a key above 0 that customer's row, bound by key;
    // otherwise Kunden without reading any row, ready for a new one.
    void open(qint32 key, const ConnectionSetting &setting);
    bool isOpen() const { return cnAdresse != nullptr; }
    // False when the customer opened by key does not exist.
    bool hasRow();
    void addNew();
    bool isNew() const { return m_new; }

    // The row's texts as the boxes show them: null as an empty text, a date in the user's
    // short form with a four-digit year.
    Texts read();
    // Assigns all seven texts in field order; the first refused text ends it.
    std::optional<Failure> assign(const Texts &texts);
    // A stored customer the entries look like (another one, when editing).
    std::optional<CustomerRow> findDuplicate(const Texts &texts);
    // Stores the row and closes rsAdresse; on failure both stay as they were, for a retry.
    std::optional<Failure> save();
    // The stored row's key: for a new customer the one the database gave it on this
    // connection.
    qint32 key() const { return m_key; }

    // Closes rsAdresse and cnAdresse; a pending row is discarded. Safe to call again.
    void close();

    // The message for a key that matches no customer.
    static QString notFoundMessage(qint32 key);

private:
    Texts readRow();
    std::optional<Failure> assignRow(const Texts &texts);

    std::unique_ptr<Connection> cnAdresse;
    std::optional<Recordset> rsAdresse;
    qint32 m_key = 0;
    bool m_new = false;
};
