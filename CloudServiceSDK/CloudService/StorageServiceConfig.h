#pragma once
// StorageServiceConfig: the settings object of the storage client. Where the storage and login
// endpoints are, whether HTTPS and a proxy are used, the chunk sizes, the cache and offline
// switches that the server's policy sets, the language, user agent and installation identifier
// sent with requests, and the debug switch.
//
// One object lives from launch to the end of the process; the data manager fills it and hands
// it to the adaptor, which reads the fields afresh for every request, so a change takes effect
// with the next request. Fields are read and written from several threads: texts, the date and
// the header information under the object's lock, the scalars as atomics. No lock guards a
// group of fields: a request built while the endpoint is rewritten may combine old and new
// values, and the next request sees the new ones.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"

// The REST adaptor's header information (signed-in account and device id).
class httpHeaderInfo;

class StorageServiceConfig {
public:
    using Text = std::optional<std::string>;

    // --- User-defaults keys read at creation ---
    static constexpr const char* kDisableOffLineKey = "disableOffLine";
    static constexpr const char* kDisableOffLineMyFolderKey = "disableOffLineMyFolder";
    static constexpr const char* kDisableOffLineShareFolderKey = "disableOffLineShareFolder";
    static constexpr const char* kDisableUsecacheExpireKey = "disableUsecacheExpire";
    // Seconds since 1970 (a decimal text, fraction allowed) of the personal tree's offline expiry.
    static constexpr const char* kMyfolderTimeKey = "myfolderTime";
    // Defaults of the four numbers above when no value is stored.
    static constexpr std::int64_t kDefaultDisableOffline = 0;
    static constexpr std::int64_t kDefaultDisableOfflineMyFolder = 1;
    static constexpr std::int64_t kDefaultDisableOfflineShareFolder = 1;
    static constexpr std::int64_t kDefaultDisableUsecacheExpire = 2;  // hours

    // --- User-defaults keys of the system settings screen (read again before every sign-in) ---
    static constexpr const char* kServerIPKey = "ServerIP_key";
    static constexpr const char* kServerPortKey = "ServerPort_key";
    static constexpr const char* kLoginServerIPKey = "LoginServerIP_key";
    static constexpr const char* kLoginServerPortKey = "LoginServerPort_key";
    static constexpr const char* kUseProxyKey = "UseProxy_key";
    static constexpr const char* kProxyIPKey = "ProxyIP_key";
    static constexpr const char* kProxyPortKey = "ProxyPort_key";
    static constexpr const char* kProxyUserKey = "ProxyUser_key";
    static constexpr const char* kProxyPassKey = "ProxyPass_key";

    // Bytes per upload chunk and per ranged GET that the data manager sets at launch (1 MiB).
    static constexpr std::uint64_t kDefaultTransferChunkSize = 1048576;

    // Reads the offline and expiry settings from the standard user defaults (or from the given
    // defaults): each of the four numbers is the stored value read as an integer, or its default
    // when none is stored; the expiry moment is "myfolderTime" when it holds a non-empty text,
    // else now plus disableUsecacheExpire hours. isCanCheckTimeMyFolder, isPressButtonLogin and
    // isDebugMode start false, baseUUID unset; useHttps and sslValidate start true (a settings
    // object made without the brand configuration never sends the password in clear); every
    // other field unset, false or 0.
    StorageServiceConfig();
    explicit StorageServiceConfig(const ns::UserDefaults& defaults);
    ~StorageServiceConfig();
    StorageServiceConfig(const StorageServiceConfig&) = delete;
    StorageServiceConfig& operator=(const StorageServiceConfig&) = delete;

    // "https" when useHttps is set, else "http".
    std::string httpType() const;
    // Base URL of the login endpoint: httpType "://" loginIP ":" loginPort (an unset text gives
    // "(null)", an empty port still gives the colon).
    std::string authenticationUrl() const;

    // Base URL of the storage endpoint: scheme "://" host ":" port, without a trailing slash.
    Text connectUrl() const;
    void setConnectUrl(Text v);
    Text loginIP() const;
    void setLoginIP(Text v);
    Text loginPort() const;
    void setLoginPort(Text v);
    // HTTPS for both endpoints; on unless a setting switches it off (plain HTTP stays available).
    bool useHttps() const { return useHttps_.load(); }
    void setUseHttps(bool v) { useHttps_.store(v); }
    // Validate the server's certificate chain on HTTPS requests, for every host, IP addresses
    // included. On unless a setting of the build or of the user switches it off.
    bool sslValidate() const { return sslValidate_.load(); }
    void setSslValidate(bool v) { sslValidate_.store(v); }
    Text proxyHost() const;
    void setProxyHost(Text v);
    Text proxyUser() const;
    void setProxyUser(Text v);
    Text proxyPass() const;
    void setProxyPass(Text v);
    std::int64_t proxyPort() const { return proxyPort_.load(); }
    void setProxyPort(std::int64_t v) { proxyPort_.store(v); }
    bool useProxy() const { return useProxy_.load(); }
    void setUseProxy(bool v) { useProxy_.store(v); }
    // Bytes per upload chunk.
    std::uint64_t maxUploadSize() const { return maxUploadSize_.load(); }
    void setMaxUploadSize(std::uint64_t v) { maxUploadSize_.store(v); }
    // Bytes per ranged GET.
    std::uint64_t maxDownloadSize() const { return maxDownloadSize_.load(); }
    void setMaxDownloadSize(std::uint64_t v) { maxDownloadSize_.store(v); }
    // The REST adaptor's header information; nullptr until the adaptor is made.
    std::shared_ptr<httpHeaderInfo> adapterInfo() const;
    void setAdapterInfo(std::shared_ptr<httpHeaderInfo> v);
    // 1 when the GET response cache is on, else 0.
    std::int64_t useCache() const { return useCache_.load(); }
    void setUseCache(std::int64_t v) { useCache_.store(v); }
    // Server policy: offline use switched off.
    std::int64_t disableOffline() const { return disableOffline_.load(); }
    void setDisableOffline(std::int64_t v) { disableOffline_.store(v); }
    std::int64_t disableOfflineMyFolder() const { return disableOfflineMyFolder_.load(); }
    void setDisableOfflineMyFolder(std::int64_t v) { disableOfflineMyFolder_.store(v); }
    std::int64_t disableOfflineShareFolder() const { return disableOfflineShareFolder_.load(); }
    void setDisableOfflineShareFolder(std::int64_t v) { disableOfflineShareFolder_.store(v); }
    // Lifetime of offline copies of the personal tree, in hours.
    std::int64_t disableUsecacheExpire() const { return disableUsecacheExpire_.load(); }
    void setDisableUsecacheExpire(std::int64_t v) { disableUsecacheExpire_.store(v); }
    // Moment after which offline copies of the personal tree expire.
    ns::Date disapperTimeMyFolder() const;
    void setDisapperTimeMyFolder(ns::Date v);
    // The expiry moment applies.
    bool isCanCheckTimeMyFolder() const { return isCanCheckTimeMyFolder_.load(); }
    void setIsCanCheckTimeMyFolder(bool v) { isCanCheckTimeMyFolder_.store(v); }
    // The current sign-in was started with the sign-in button.
    bool isPressButtonLogin() const { return isPressButtonLogin_.load(); }
    void setIsPressButtonLogin(bool v) { isPressButtonLogin_.store(v); }
    // Set by the page viewer when it uploads page annotation data.
    bool isForceUploadPDFInfo() const { return isForceUploadPDFInfo_.load(); }
    void setIsForceUploadPDFInfo(bool v) { isForceUploadPDFInfo_.store(v); }
    // Sent as "x-locale": "ja-JP", "zh-CN" or "en-US".
    Text osLanguage() const;
    void setOsLanguage(Text v);
    // Installation identifier; becomes the header information's device id.
    Text baseUUID() const;
    void setBaseUUID(Text v);
    // Value of the "User-Agent" header; not sent when empty.
    Text oemUserAgent() const;
    void setOemUserAgent(Text v);
    // Send a request id with every request and write the failed-request log.
    bool isDebugMode() const { return isDebugMode_.load(); }
    void setIsDebugMode(bool v) { isDebugMode_.store(v); }

private:
    Text load(const Text& field) const;
    void store(Text& field, Text v);

    mutable std::mutex lock_;
    Text connectUrl_;
    Text loginIP_;
    Text loginPort_;
    std::atomic<bool> useHttps_{true};
    std::atomic<bool> sslValidate_{true};
    Text proxyHost_;
    Text proxyUser_;
    Text proxyPass_;
    std::atomic<std::int64_t> proxyPort_{0};
    std::atomic<bool> useProxy_{false};
    std::atomic<std::uint64_t> maxUploadSize_{0};
    std::atomic<std::uint64_t> maxDownloadSize_{0};
    std::shared_ptr<httpHeaderInfo> adapterInfo_;
    std::atomic<std::int64_t> useCache_{0};
    std::atomic<std::int64_t> disableOffline_{0};
    std::atomic<std::int64_t> disableOfflineMyFolder_{0};
    std::atomic<std::int64_t> disableOfflineShareFolder_{0};
    std::atomic<std::int64_t> disableUsecacheExpire_{0};
    ns::Date disapperTimeMyFolder_;
    std::atomic<bool> isCanCheckTimeMyFolder_{false};
    std::atomic<bool> isPressButtonLogin_{false};
    std::atomic<bool> isForceUploadPDFInfo_{false};
    Text osLanguage_;
    Text baseUUID_;
    Text oemUserAgent_;
    std::atomic<bool> isDebugMode_{false};
};
