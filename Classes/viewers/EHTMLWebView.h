#pragma once
// EHTMLWebView: the web view of an electronic form. It adds `ehtmlDelegate`, which receives what
// the form's page hands over through alert(): "takeaPhoto" starts nothing, "setImages" asks for
// a photo from the library, any other text is the form's data as JSON.
//
// The hook runJavaScriptAlertPanelWithMessage is not one of the web view's own callbacks: no
// page reaches it unless a UI delegate passes its alert texts on, which the document viewer
// does not (forms are view-only). Main thread only; the delegate is held weakly.

#include <memory>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/uikit/web/WebView.h"

class EHTMLWebViewDelegate {
public:
    virtual ~EHTMLWebViewDelegate() = default;
    virtual void writeToLocalXML(const std::string& text) = 0;
    virtual void writeToLocalImages(const ui::ImagePtr& image) = 0;
    virtual void openLocalImagesLoad() = 0;
    virtual void openLocalCamera() = 0;
};

class EHTMLWebView : public ui::WebView {
public:
    static constexpr const char* kTakePhoto = "takeaPhoto";
    static constexpr const char* kSetImages = "setImages";

    EHTMLWebView();
    explicit EHTMLWebView(const cg::Rect& frame);

    std::shared_ptr<EHTMLWebViewDelegate> ehtmlDelegate() const { return ehtmlDelegate_.lock(); }
    void setEhtmlDelegate(std::weak_ptr<EHTMLWebViewDelegate> delegate) { ehtmlDelegate_ = std::move(delegate); }

    // Dispatches the text of a page's alert() to the delegate (see above). `frame` is unused.
    void runJavaScriptAlertPanelWithMessage(ui::WebView& webView, const std::string& text, const std::string& frame);

private:
    std::weak_ptr<EHTMLWebViewDelegate> ehtmlDelegate_;
};
