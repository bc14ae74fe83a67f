/*
 * Finds the user's address books through a chain of PROPFIND requests, each later one sent from
 * the callback of the one before. probe() takes the shortest way its answer allows: the address is
 * a book itself, it names the home set for listBooks(), or it names the principal, which
 * askHomeSet() asks for the home set. A run ends with either found or failed. A bad or refused
 * address is reported before start() returns, so the signals have to be connected first.
 */
#include "Discovery.h"

#include "DavClient.h"
#include "Multistatus.h"

namespace carddav {

namespace {

// Asking for the four properties together lets a single answer decide which step comes next.
const QByteArray kProbeBody = R"(<?xml version="1.0" encoding="utf-8"?>
<d:propfind xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:carddav">
 <d:prop><d:resourcetype/><d:displayname/><d:current-user-principal/><c:addressbook-home-set/></d:prop>
</d:propfind>)";

const QByteArray kHomeSetBody = R"(<?xml version="1.0" encoding="utf-8"?>
<d:propfind xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:carddav">
 <d:prop><c:addressbook-home-set/></d:prop>
</d:propfind>)";

const QByteArray kBooksBody = R"(<?xml version="1.0" encoding="utf-8"?>
<d:propfind xmlns:d="DAV:">
 <d:prop><d:resourcetype/><d:displayname/></d:prop>
</d:propfind>)";

bool isAddressBook(const DavResponse& response)
{
    // The property is null when the server sent no resourcetype or gave it a status outside 2xx;
    // the resource then does not count as a book.
    const DavProperty* type = response.property(dav::kDav + QStringLiteral("resourcetype"));
    return type && type->children.contains(dav::kCardDav + QStringLiteral("addressbook"));
}

QString firstHref(const DavResponse& response, const QString& property)
{
    // A property can be present without an href, as current-user-principal is for an
    // unauthenticated request; that gives an empty string too.
    const DavProperty* found = response.property(property);
    return found && !found->hrefs.isEmpty() ? found->hrefs.first() : QString();
}

AddressBook bookOf(const QUrl& base, const DavResponse& response)
{
    const QUrl url = DavClient::resolved(base, response.href);
    // Without a display name the folder name serves: in /dav/books/friends/ the section after the
    // last slash is empty, so section -2 is friends.
    const DavProperty* name = response.property(dav::kDav + QStringLiteral("displayname"));
    const QString shown = name ? name->text.trimmed() : QString();
    return {url, shown.isEmpty() ? url.path().section(u'/', -2, -2) : shown};
}

bool isServerRoot(const QUrl& url)
{
    return url.path().isEmpty() || url.path() == u"/";
}

// A 207 whose body reads; otherwise the reason.
QString multistatusProblem(const DavAnswer& answer, const Multistatus& status)
{
    // The HTTP status is checked before the parse error; otherwise the HTML page of a 404 would be
    // reported as an unreadable multistatus.
    if (answer.status != 207)
        return answerProblem(answer);
    return status.error;
}

} // namespace

// Members are initialised in the order they are declared, so m_client gets its copy of account
// before m_account moves it away. The client is a child object: it goes with this one, and its
// callbacks, which use this, do not run afterwards.
Discovery::Discovery(QNetworkAccessManager* network, Account account, QObject* parent)
    : QObject(parent), m_client(new DavClient(network, account, this)),
      m_account(std::move(account))
{
}

void Discovery::start()
{
    const QUrl address = m_account.address;
    if (!address.isValid() || address.host().isEmpty()) {
        emit failed(QStringLiteral("服务器地址不对：%1").arg(address.toDisplayString()));
        return;
    }
    // A bare host does not say where CardDAV lives, so the well-known path is asked first. An
    // address with a path is asked as it stands.
    if (isServerRoot(address))
        probe(address.resolved(QUrl(QStringLiteral("/.well-known/carddav"))), true);
    else
        probe(address, false);
}

// What the address is: an address book, a home set, or a way to the principal.
void Discovery::probe(const QUrl& url, bool wellKnownTried)
{
    // Depth 0 asks about the address itself and not its members, which is why the first response
    // is taken as self below.
    m_client->send("PROPFIND", url, kProbeBody, {{"Depth", "0"}},
                   [this, url, wellKnownTried](const DavAnswer& answer) {
                       const Multistatus status = parseMultistatus(answer.body);
                       const QString problem = multistatusProblem(answer, status);
                       if (!problem.isEmpty() || status.responses.isEmpty()) {
                           // A server without .well-known may still answer at its root.
                           if (answer.status == 404 && url.path() == u"/.well-known/carddav")
                               probe(url.resolved(QUrl(QStringLiteral("/"))), true);
                           else
                               emit failed(problem.isEmpty()
                                               ? QStringLiteral("服务器没有回答所问的属性")
                                               : problem);
                           return;
                       }
                       const DavResponse& self = status.responses.first();
                       if (isAddressBook(self)) {
                           // Hrefs are resolved against answer.url, not url: after a redirect a
                           // relative href belongs to the address that answered.
                           emit found({bookOf(answer.url, self)});
                           return;
                       }
                       const QString home =
                           firstHref(self, dav::kCardDav + QStringLiteral("addressbook-home-set"));
                       // Checked before the principal because it saves a request.
                       if (!home.isEmpty()) {
                           listBooks(DavClient::resolved(answer.url, home));
                           return;
                       }
                       const QString principal =
                           firstHref(self, dav::kDav + QStringLiteral("current-user-principal"));
                       if (!principal.isEmpty()) {
                           askHomeSet(DavClient::resolved(answer.url, principal));
                           return;
                       }
                       // The flag keeps the probing finite: at most the entered address, the
                       // well-known path and, after a 404 there, the root are asked, the last two
                       // with the flag set.
                       if (!wellKnownTried) {
                           probe(url.resolved(QUrl(QStringLiteral("/.well-known/carddav"))), true);
                           return;
                       }
                       emit failed(QStringLiteral("这个地址不是 CardDAV 服务器：%1")
                                       .arg(m_account.address.toDisplayString()));
                   });
}

void Discovery::askHomeSet(const QUrl& principal)
{
    m_client->send("PROPFIND", principal, kHomeSetBody, {{"Depth", "0"}},
                   [this](const DavAnswer& answer) {
                       const Multistatus status = parseMultistatus(answer.body);
                       const QString problem = multistatusProblem(answer, status);
                       if (!problem.isEmpty()) {
                           emit failed(problem);
                           return;
                       }
                       // A readable answer may hold no response, or a response without a home set;
                       // both end as the empty home tested below.
                       const QString home =
                           status.responses.isEmpty()
                               ? QString()
                               : firstHref(status.responses.first(),
                                           dav::kCardDav + QStringLiteral("addressbook-home-set"));
                       if (home.isEmpty())
                           emit failed(QStringLiteral("服务器没有告诉这个用户的通讯录在哪里"));
                       else
                           listBooks(DavClient::resolved(answer.url, home));
                   });
}

void Discovery::listBooks(const QUrl& home)
{
    // Depth 1 brings the home set and its direct members. The resourcetype check below picks the
    // address books, so the home's own entry or a calendar is left out.
    m_client->send("PROPFIND", home, kBooksBody, {{"Depth", "1"}}, [this](const DavAnswer& answer) {
        const Multistatus status = parseMultistatus(answer.body);
        const QString problem = multistatusProblem(answer, status);
        if (!problem.isEmpty()) {
            emit failed(problem);
            return;
        }
        QList<AddressBook> books;
        for (const DavResponse& response : status.responses)
            if (isAddressBook(response))
                books << bookOf(answer.url, response);
        // An empty list is reported as a failure, so a receiver of found can count on at least one
        // book.
        if (books.isEmpty())
            emit failed(QStringLiteral("服务器上这个用户还没有通讯录"));
        else
            emit found(books);
    });
}

} // namespace carddav
