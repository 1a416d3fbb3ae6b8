/*
 * Gives a test a desktop-style media-controls client on its own named connection to the given bus
 * address, aimed at one service's MPRIS object path. The constructor subscribes to that object's
 * PropertiesChanged signal, so any Player property change lands in `changes` with nested maps
 * unpacked. Every blocking request (get, set, call, names) goes through roundTrip, which waits on
 * the pending reply via PumpUntil. send is the only request that does not wait, and the destructor
 * closes the named connection.
 */
#include "mpris_client.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include "session.h"

namespace tolvaro::e2e {

namespace {

constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// Used twice: once as the bus's own call time-out (10000 ms), and once, plus one second, as the
// pump's limit, so the bus's time-out error normally arrives before the pump gives up.
constexpr double kCallSeconds = 10.0;

// A map inside a variant arrives unread; everything else arrives as its value.
QVariant plain(const QVariant& value) {
    // A map-typed QDBusArgument is read into a QVariantMap and each of its values is unpacked the
    // same way, so maps nested in Metadata become plain maps too; any other value is returned
    // untouched.
    if (value.canConvert<QDBusArgument>()) {
        const auto argument = value.value<QDBusArgument>();
        if (argument.currentType() == QDBusArgument::MapType) {
            QVariantMap map;
            argument >> map;
            for (auto it = map.begin(); it != map.end(); ++it) {
                it.value() = plain(it.value());
            }
            return map;
        }
    }
    return value;
}

}  // namespace

// The connection name is fixed, and Qt hands back an existing connection of that name, so two
// clients alive at once share one connection.
MprisClient::MprisClient(const std::string& busAddress, const QString& service)
    : name_(QStringLiteral("mpris-test-client")),
      bus_(QDBusConnection::connectToBus(QString::fromStdString(busAddress), name_)),
      service_(service) {
    // The slot's argument list must match the signal's (sa{sv}as), or Qt does not connect it.
    bus_.connect(service_, QString::fromLatin1(kPath), QString::fromLatin1(kProperties),
                 QStringLiteral("PropertiesChanged"), this,
                 SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
}

MprisClient::~MprisClient() {
    QDBusConnection::disconnectFromBus(name_);
}

QDBusMessage MprisClient::roundTrip(const QDBusMessage& message) {
    QDBusPendingCall pending = bus_.asyncCall(message, static_cast<int>(kCallSeconds * 1000));
    PumpUntil([&] { return pending.isFinished(); }, kCallSeconds + 1.0);
    // A synthetic error keeps the result a non-reply type, so get gives an invalid QVariant and
    // set and call give false.
    if (!pending.isFinished()) {
        return QDBusMessage::createError(QStringLiteral("test.NoAnswer"), QStringLiteral("no answer"));
    }
    return pending.reply();
}

QVariant MprisClient::get(const QString& interface, const QString& property) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(service_, QString::fromLatin1(kPath), QString::fromLatin1(kProperties),
                                       QStringLiteral("Get"));
    message << interface << property;
    const QDBusMessage reply = roundTrip(message);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    // Properties.Get wraps the value in a variant, which is opened before the map unpacking.
    return plain(reply.arguments().first().value<QDBusVariant>().variant());
}

bool MprisClient::set(const QString& property, const QVariant& value) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(service_, QString::fromLatin1(kPath), QString::fromLatin1(kProperties),
                                       QStringLiteral("Set"));
    // Wrapping the value in a QDBusVariant makes it marshal as the 'v' argument that
    // Properties.Set expects.
    message << playerInterface() << property << QVariant::fromValue(QDBusVariant(value));
    return roundTrip(message).type() == QDBusMessage::ReplyMessage;
}

bool MprisClient::call(const QString& method, const QString& interface) {
    const QDBusMessage message = QDBusMessage::createMethodCall(service_, QString::fromLatin1(kPath), interface, method);
    const QDBusMessage reply = roundTrip(message);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // lastError is written only on failure; a later success leaves the old text in place.
        lastError = (reply.errorName() + QStringLiteral(": ") + reply.errorMessage()).toStdString();
        return false;
    }
    return true;
}

void MprisClient::send(const QString& method) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(service_, QString::fromLatin1(kPath), playerInterface(), method);
    // Without auto-start the bus does not try to launch a missing service. The reply is dropped,
    // so errors go unseen.
    message.setAutoStartService(false);
    bus_.asyncCall(message);
}

QStringList MprisClient::names() {
    const QDBusMessage reply = roundTrip(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames")));
    return reply.arguments().isEmpty() ? QStringList() : reply.arguments().first().toStringList();
}

// Invalidated property names are ignored, and signals for interfaces other than Player are
// dropped.
void MprisClient::onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
    if (interface != playerInterface()) {
        return;
    }
    QVariantMap values;
    for (auto it = changed.begin(); it != changed.end(); ++it) {
        values.insert(it.key(), plain(it.value()));
    }
    changes.push_back(values);
}

}  // namespace tolvaro::e2e
