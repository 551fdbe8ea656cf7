#pragma once
// WebPublishResultViewController: a web link just created: the download address, the access
// password, the validity in hours and its end, with copy (one text with all of it), mail (two
// mails: the address first, then, half a second after that composer has closed, the password)
// and close (after a question, the whole sheet). There is no way back to the form.
//
// Main thread only. Pushed by the web-link form on its sheet after a successful creation.

#include <map>
#include <memory>
#include <string>

#include "Classes/frame/VHViewController.h"
#include "Classes/media/SharingRules.h"
#include "platform/uikit/controllers/MailComposeViewController.h"
#include "platform/uikit/controls/TextView.h"

class VHBackView;
class VHButton;
class VHLabel;
namespace ui {
class Label;
class ScrollView;
}  // namespace ui

class WebPublishResultViewController : public VHViewController,
                                       public ui::MailComposeViewControllerDelegate,
                                       public ui::TextViewDelegate {
public:
    static constexpr int kCloseQuestionTag = 1;
    static constexpr double kSecondMailDelay = 0.5;

    WebPublishResultViewController() = default;
    ~WebPublishResultViewController() override;
    std::string className() const override { return "WebPublishResultViewController"; }

    void doShowPublishResult(const std::map<std::string, std::string>& answer);
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void handleTap();
    void refreshData();
    void refreshView();
    void copy();
    void sendMessage(const std::string& body);
    void mail();
    void mailComposeControllerDidFinish(ui::MailComposeViewController& controller, ui::MailComposeResult result,
                                        const std::optional<ns::Error>& error) override;
    void close();
    void alertViewTag(std::int64_t tag, std::int64_t buttonIndex);
    bool textViewShouldInteractWithURL(ui::TextView& view, const std::string& url, ns::Range range) override;

    const std::string& validDay() const { return texts_.validDay; }
    std::int64_t hours() const { return texts_.hours; }
    const std::string& downloadUrl() const { return texts_.downloadUrl; }
    const std::string& downloadPassword() const { return texts_.downloadPassword; }
    const std::string& content() const { return texts_.content; }
    const std::string& content1() const { return texts_.content1; }
    const std::string& content2() const { return texts_.content2; }
    bool content1Sent() const { return content1Sent_; }

    const std::shared_ptr<ui::ScrollView>& mainScroll() const { return mainScroll_; }
    const std::shared_ptr<ui::TextView>& url() const { return url_; }
    const std::shared_ptr<ui::TextView>& password() const { return password_; }
    const std::shared_ptr<ui::Label>& validTime() const { return validTime_; }
    const std::shared_ptr<VHLabel>& labHours() const { return labHours_; }
    const std::shared_ptr<VHButton>& buttonCopy() const { return buttonCopy_; }
    const std::shared_ptr<VHButton>& buttonMail() const { return buttonMail_; }
    const std::shared_ptr<VHButton>& buttonClose() const { return buttonClose_; }
    const std::shared_ptr<VHBackView>& urlBackView() const { return urlBackView_; }
    const std::shared_ptr<VHBackView>& passwordBackView() const { return passwordBackView_; }
    const std::shared_ptr<VHBackView>& validTimeBackView() const { return validTimeBackView_; }

private:
    static std::string brandText(const std::string& key);
    void dismissSheet();

    sharing::WebLinkTexts texts_;
    bool content1Sent_ = false;
    // The link's mail as it was finished: its recipients address the password's mail.
    ui::MailDraft linkMailRecipients_;
    std::shared_ptr<ui::ScrollView> mainScroll_;
    std::shared_ptr<VHLabel> labCreate_;
    std::shared_ptr<VHLabel> labDownload_;
    std::shared_ptr<VHLabel> labPass_;
    std::shared_ptr<VHLabel> labHours_;
    std::shared_ptr<ui::TextView> url_;
    std::shared_ptr<ui::TextView> password_;
    std::shared_ptr<ui::Label> validTime_;
    std::shared_ptr<VHButton> buttonCopy_;
    std::shared_ptr<VHButton> buttonMail_;
    std::shared_ptr<VHButton> buttonClose_;
    std::shared_ptr<VHBackView> urlBackView_;
    std::shared_ptr<VHBackView> passwordBackView_;
    std::shared_ptr<VHBackView> validTimeBackView_;
};
