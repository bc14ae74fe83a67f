#pragma once

#include "SourceRecord.h"

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QStringList>

namespace transfer {

// Splits a property's raw value at the separators that are not escaped: the components of
// N, ADR and ORG at ";", the list of CATEGORIES at ",". The parts stay escaped.
QStringList components(const QString& text, QChar separator);

// Reads vCard 2.1, 3.0 and 4.0 cards as phones and mail programs write them: folded lines,
// quoted-printable values in any character set, grouped properties, type parameters in every
// spelling, base64 photos (counted and skipped). Each card becomes one record; a card that
// cannot be read is a record with a problem, and reading goes on with the next card.
class VCardReader : public RecordReader
{
public:
    explicit VCardReader(QIODevice& device);

    bool next(SourceRecord& record) override;
    qint64 position() const override { return m_device.pos(); }
    int linesOutsideRecords() const override { return m_linesOutside; }

private:
    struct Line
    {
        QByteArray text;
        int number = 0;
    };

    bool readPhysical(Line& line);
    bool readLogical(Line& line);
    void readCard(SourceRecord& record);
    // "field:名称" and "名称" for a field of our own, made once per name.
    struct OwnField
    {
        QString key;
        QString label;
    };
    OwnField ownField(const QByteArray& name);

    QIODevice& m_device;
    int m_lineNumber = 0;
    int m_cards = 0;
    int m_linesOutside = 0;
    int m_nextCardLine = 0; // a card began before the last one ended
    bool m_havePending = false;
    Line m_pending;
    Line m_next;
    Line m_line; // the buffers of the three lines are kept from card to card
    QHash<QByteArray, OwnField> m_ownFields;
};

} // namespace transfer
