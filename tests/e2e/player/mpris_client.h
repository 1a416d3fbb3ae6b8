// A desktop's side of the media controls: a connection of its own to the test's session bus that
// reads and sets the player's properties, calls its methods and records the PropertiesChanged
// signals, as a sound menu or playerctl would. Calls wait by letting the toolkit deliver events,
// so the player in this process can answer them.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <string>
#include <vector>

namespace tolvaro::e2e {

class MprisClient : public QObject {
    Q_OBJECT
public:
    MprisClient(const std::string& busAddress, const QString& service);
    ~MprisClient() override;

    bool connected() const { return bus_.isConnected(); }

    // A property (Metadata comes back as a map); an invalid QVariant when the call failed.
    QVariant get(const QString& interface, const QString& property);
    QVariant player(const QString& property) { return get(playerInterface(), property); }
    QVariantMap metadata() { return player(QStringLiteral("Metadata")).toMap(); }
    // Sets a Player property; false when the player answered with an error.
    bool set(const QString& property, const QVariant& value);
    // Calls a method (of the Player interface unless another is named); false on an error
    // reply, whose text is then in lastError.
    bool call(const QString& method, const QString& interface = playerInterface());
    std::string lastError;
    // Sends a Player method call without waiting for its answer.
    void send(const QString& method);
    // The names on the bus.
    QStringList names();

    static QString playerInterface() { return QStringLiteral("org.mpris.MediaPlayer2.Player"); }
    static QString rootInterface() { return QStringLiteral("org.mpris.MediaPlayer2"); }

    // The changed-properties maps of the Player's PropertiesChanged signals, in order.
    std::vector<QVariantMap> changes;

private Q_SLOTS:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    QDBusMessage roundTrip(const QDBusMessage& message);

    QString name_;
    QDBusConnection bus_;
    QString service_;
};

}  // namespace tolvaro::e2e
