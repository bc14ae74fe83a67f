#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace carddav {

// One property of a DAV answer: its text, the hrefs inside it and the names of the elements
// directly inside it ("{DAV:}collection", "{urn:ietf:params:xml:ns:carddav}addressbook").
struct DavProperty
{
    QString text;
    QStringList hrefs;
    QStringList children;
};

// One <response> of a 207 Multi-Status: the resource, the status of the response itself (a
// member gone from a sync-collection answers 404 here), and its properties found with 200.
struct DavResponse
{
    QString href;
    int status = 200;
    QHash<QString, DavProperty> properties; // by "{namespace}name"

    const DavProperty* property(const QString& name) const;
};

struct Multistatus
{
    QList<DavResponse> responses;
    QString syncToken;
    QString error; // why the body could not be read; empty when it was
};

Multistatus parseMultistatus(const QByteArray& body);

// The text as XML content or quoted attribute value that any reader gives back unchanged:
// markup and quotes escaped, and carriage returns, line feeds and tabs as character
// references, which a reader's line-end handling and attribute normalisation would change.
QString xmlText(const QString& text);

// The element a DAV <error> body names, such as "{DAV:}valid-sync-token"; empty for none.
QString davErrorCondition(const QByteArray& body);

namespace dav {
inline const QString kDav = QStringLiteral("{DAV:}");
inline const QString kCardDav = QStringLiteral("{urn:ietf:params:xml:ns:carddav}");
} // namespace dav

} // namespace carddav
