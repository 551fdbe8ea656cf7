#pragma once
// httpHeaderInfo: what the REST adaptor keeps between requests to build their headers: the
// signed-in account (acountInfo, whose identifiers form the authorization value) and the device
// id sent as "X-Device-Id" (theNewDeviceId).
//
// The REST adaptor creates one and stores it in its configuration (adapterInfo); it lives as long
// as the adaptor. All requests read it while a sign-in writes it, so every field is read and
// written under a lock. The object observes NOTIFICATION_DEVICE_ID_UPDATED (posted with the new
// device id text as the notification's object value when the server's automatic device
// registration made one) and takes that id as theNewDeviceId; it stops observing when destroyed.

#include <memory>
#include <optional>
#include <string>

#include "CloudServiceSDK/CloudService/AccountInformation.h"
#include "platform/foundation/NotificationCenter.h"

class httpHeaderInfo {
public:
    using Text = std::optional<std::string>;

    static constexpr const char* kNotificationDeviceIdUpdated = "NOTIFICATION_DEVICE_ID_UPDATED";

    // Creates an empty acountInfo, sets theNewDeviceId to an empty text and starts observing
    // NOTIFICATION_DEVICE_ID_UPDATED on the default center.
    httpHeaderInfo();
    ~httpHeaderInfo();
    httpHeaderInfo(const httpHeaderInfo&) = delete;
    httpHeaderInfo& operator=(const httpHeaderInfo&) = delete;

    // Takes the notification's object value as theNewDeviceId when it is a text; a notification
    // without a text changes nothing.
    void onNotificationDeviceIdUpdated(const ns::Notification& notification);

    // ---- accessors ----
    // Not set by any operation; kept for the layers that read them.
    Text authoriztion() const;
    void setAuthoriztion(Text v);
    Text date() const;
    void setDate(Text v);
    // A fixed placeholder set by the adaptor; no request uses it.
    Text host() const;
    void setHost(Text v);
    // The installation identifier at the adaptor's creation.
    Text deviceId() const;
    void setDeviceId(Text v);
    // The device id sent as "X-Device-Id" (empty until a sign-in sets it).
    Text theNewDeviceId() const;
    void setTheNewDeviceId(Text v);
    // Never null.
    std::shared_ptr<AccountInformation> acountInfo() const;
    void setAcountInfo(std::shared_ptr<AccountInformation> info);

private:
    struct State;
    // Shared with the notification observer, which holds it weakly.
    std::shared_ptr<State> state_;
    ns::ObserverToken observer_;
};
