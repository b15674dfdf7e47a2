/*
 * Turns a TAniGif's settings and picture into one byte array and sets them on a control again.
 * Writing appends named, kind-tagged records after a magic prefix and closes with a zero byte.
 * Reading takes two passes: Parser splits the bytes into Records and propertyOf matches each to a
 * row of kProperties, and only when all have passed do the rows' setters run, after BeginLoad and
 * before Loaded. Names and kinds are spelled out both in WriteStoredForm and in kProperties, so
 * the two must change together.
 */
#include "anigif/storedform.h"

#include "anigif/Anigif.h"

#include <QScopeGuard>
#include <QString>

#include <cstdint>
#include <variant>
#include <vector>

namespace quillo::anigif {

namespace {

const QByteArray kMagic = QByteArrayLiteral("QAG1");

// Lowest byte first: 300 (0x12C) becomes 2C 01 00 00, which Parser::count turns back into 300.
void appendCount(QByteArray& out, std::uint32_t n) {
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((n >> shift) & 0xFF));
}

// The length goes into a single byte, and a length of 0 marks the end of the form, so a name must
// have 1 to 255 bytes.
void appendName(QByteArray& out, const char* name, char kind) {
    const QByteArray bytes(name);
    out.append(char(bytes.size()));
    out.append(bytes);
    out.append(kind);
}

void writeBool(QByteArray& out, const char* name, bool value) {
    appendName(out, name, 'B');
    out.append(char(value ? 1 : 0));
}

void writeInt(QByteArray& out, const char* name, std::int32_t value) {
    appendName(out, name, 'I');
    // The cast keeps the bit pattern: -1 is stored as FF FF FF FF and becomes -1 again through the
    // opposite cast in Parser::records.
    appendCount(out, static_cast<std::uint32_t>(value));
}

void writeBytes(QByteArray& out, const char* name, char kind, const QByteArray& value) {
    appendName(out, name, kind);
    appendCount(out, static_cast<std::uint32_t>(value.size()));
    out.append(value);
}

using Value = std::variant<bool, std::int32_t, QByteArray>;

struct Record {
    QByteArray name;
    // Kept beside the value because 'S' and 'D' both hold a QByteArray, which the variant alone
    // could not tell apart.
    char kind;
    Value value;
};

[[noreturn]] void damaged(const QString& what) {
    throw EStoredForm(QStringLiteral("The stored form is damaged: %1.").arg(what).toStdString());
}

class Parser {
public:
    explicit Parser(const QByteArray& form) : FForm(form) {}

    std::vector<Record> records() {
        if (!FForm.startsWith(kMagic))
            damaged(QStringLiteral("it does not begin with \"%1\"").arg(QString::fromLatin1(kMagic)));
        FPos = kMagic.size();
        std::vector<Record> result;
        for (;;) {
            const int nameLength = std::uint8_t(take(1, "a property name")[0]);
            if (nameLength == 0)
                break;
            // A braced list is evaluated from left to right, and this relies on it: the name's
            // bytes must be taken before the kind's.
            Record record{take(nameLength, "a property name"), take(1, "a property kind")[0], {}};
            switch (record.kind) {
            case 'B': {
                const char b = take(1, "a boolean")[0];
                if (b != 0 && b != 1)
                    damaged(QStringLiteral("%1 is not a boolean").arg(QString::fromLatin1(record.name)));
                record.value = b == 1;
                break;
            }
            case 'I':
                record.value = static_cast<std::int32_t>(count("an integer"));
                break;
            case 'S':
            case 'D':
                record.value = take(count("a byte count"), "a value");
                break;
            default:
                damaged(QStringLiteral("%1 has an unknown kind").arg(QString::fromLatin1(record.name)));
            }
            result.push_back(std::move(record));
        }
        if (FPos != FForm.size())
            damaged(QStringLiteral("bytes follow its end"));
        return result;
    }

private:
    QByteArray take(qsizetype n, const char* what) {
        // Compared with what is left before anything is copied, because mid would quietly return a
        // shorter array for a count that runs past the end.
        if (n > FForm.size() - FPos)
            damaged(QStringLiteral("it ends inside %1").arg(QLatin1String(what)));
        const QByteArray bytes = FForm.mid(FPos, n);
        FPos += n;
        return bytes;
    }

    std::uint32_t count(const char* what) {
        const QByteArray bytes = take(4, what);
        std::uint32_t n = 0;
        for (int i = 3; i >= 0; --i)
            n = (n << 8) | std::uint8_t(bytes[i]);
        return n;
    }

    // Only a reference, so the form must outlive the parser.
    const QByteArray& FForm;
    qsizetype FPos = 0;
};

// Properties a form may set, with the kind each must have.
struct Property {
    const char* name;
    char kind;
    void (*apply)(TAniGif&, const Value&);
};

const Property kProperties[] = {
    {"FileName", 'S',
     [](TAniGif& c, const Value& v) { c.SetFileName(QString::fromUtf8(std::get<QByteArray>(v))); }},
    {"AutoSize", 'B', [](TAniGif& c, const Value& v) { c.SetAutoSize(std::get<bool>(v)); }},
    {"Loop", 'B', [](TAniGif& c, const Value& v) { c.SetLoop(std::get<bool>(v)); }},
    {"Transparent", 'B', [](TAniGif& c, const Value& v) { c.SetTransparent(std::get<bool>(v)); }},
    {"Visible", 'B', [](TAniGif& c, const Value& v) { c.SetVisible(std::get<bool>(v)); }},
    {"DefaultDelay", 'I', [](TAniGif& c, const Value& v) { c.SetDefaultDelay(std::get<std::int32_t>(v)); }},
    {"Play", 'B', [](TAniGif& c, const Value& v) { c.SetPlay(std::get<bool>(v)); }},
    {"GIFStream", 'D', [](TAniGif& c, const Value& v) { c.ReadGifData(std::get<QByteArray>(v)); }},
};

// The kind check is what lets the setters call std::get without testing: a record that passes
// holds the type its row expects. The result refers to the static table, so ReadStoredForm can
// keep its address.
const Property& propertyOf(const Record& record) {
    for (const Property& property : kProperties) {
        if (record.name == property.name) {
            if (record.kind != property.kind)
                damaged(QStringLiteral("%1 has the wrong kind").arg(QString::fromLatin1(record.name)));
            return property;
        }
    }
    damaged(QStringLiteral("it names an unknown property \"%1\"").arg(QString::fromLatin1(record.name)));
}

} // namespace

QByteArray WriteStoredForm(const TAniGif& control) {
    QByteArray form = kMagic;
    if (!control.FileName().isEmpty())
        writeBytes(form, "FileName", 'S', control.FileName().toUtf8());
    writeBool(form, "AutoSize", control.AutoSize());
    writeBool(form, "Loop", control.Loop());
    writeBool(form, "Transparent", control.Transparent());
    // A form without this record leaves the control's visibility as it is when read; a left-out
    // FileName or GIFStream likewise calls no setter.
    if (!control.Visible())
        writeBool(form, "Visible", false);
    writeInt(form, "DefaultDelay", control.DefaultDelay());
    writeBool(form, "Play", control.Play());
    if (!control.gifData().isEmpty())
        writeBytes(form, "GIFStream", 'D', control.WriteGifData());
    form.append('\0');
    return form;
}

void ReadStoredForm(TAniGif& control, const QByteArray& form) {
    // Check the whole form before the first property is set, so a damaged one changes nothing.
    const std::vector<Record> records = Parser(form).records();
    // Runs parallel to records, entry i for record i. A repeated name is not refused; its setter
    // runs once for each record, in the form's order.
    std::vector<const Property*> properties;
    for (const Record& record : records) {
        properties.push_back(&propertyOf(record));
        if (record.name == "GIFStream") {
            const QByteArray& value = std::get<QByteArray>(record.value);
            // Low byte first: 2C 01 announces 300 bytes, so the value needs at least 302 with the
            // length itself. A value too short to hold a length gives -1.
            const qsizetype announced =
                value.size() < 2 ? -1 : (std::uint8_t(value[0]) | (std::uint8_t(value[1]) << 8));
            if (announced < 0 || value.size() - 2 < announced)
                damaged(QStringLiteral("GIFStream holds fewer bytes than its length says"));
        }
    }
    control.BeginLoad();
    // If a setter throws, the guard calls EndLoad on the way out. When all have run it is
    // dismissed, and Loaded ends the load instead.
    auto unfinished = qScopeGuard([&] { control.EndLoad(); });
    for (std::size_t i = 0; i < records.size(); ++i)
        properties[i]->apply(control, records[i].value);
    unfinished.dismiss();
    control.Loaded();
}

} // namespace quillo::anigif
