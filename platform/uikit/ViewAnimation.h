#pragma once
// The vocabulary of view animations: options, curves and the delegate of the
// begin/commit style. The machinery itself is in Animator.h.

#include <string>

namespace ui {

enum class ViewAnimationCurve { EaseInOut = 0, EaseIn = 1, EaseOut = 2, Linear = 3 };

// Bits of the `options` argument of View::animate (combine with |).
struct ViewAnimationOptions {
    static constexpr unsigned None = 0;
    static constexpr unsigned LayoutSubviews = 1u << 0;
    static constexpr unsigned AllowUserInteraction = 1u << 1;
    static constexpr unsigned BeginFromCurrentState = 1u << 2;
    static constexpr unsigned Repeat = 1u << 3;
    static constexpr unsigned Autoreverse = 1u << 4;
    static constexpr unsigned OverrideInheritedDuration = 1u << 5;
    static constexpr unsigned OverrideInheritedCurve = 1u << 6;
    static constexpr unsigned AllowAnimatedContent = 1u << 7;
    static constexpr unsigned ShowHideTransitionViews = 1u << 8;
    static constexpr unsigned OverrideInheritedOptions = 1u << 9;

    static constexpr unsigned CurveEaseInOut = 0u << 16;
    static constexpr unsigned CurveEaseIn = 1u << 16;
    static constexpr unsigned CurveEaseOut = 2u << 16;
    static constexpr unsigned CurveLinear = 3u << 16;
    static constexpr unsigned CurveMask = 3u << 16;

    static constexpr unsigned TransitionNone = 0u << 20;
    static constexpr unsigned TransitionFlipFromLeft = 1u << 20;
    static constexpr unsigned TransitionFlipFromRight = 2u << 20;
    static constexpr unsigned TransitionCurlUp = 3u << 20;
    static constexpr unsigned TransitionCurlDown = 4u << 20;
    static constexpr unsigned TransitionCrossDissolve = 5u << 20;
    static constexpr unsigned TransitionFlipFromTop = 6u << 20;
    static constexpr unsigned TransitionFlipFromBottom = 7u << 20;
    static constexpr unsigned TransitionMask = 7u << 20;

    static constexpr ViewAnimationCurve curveOf(unsigned options) {
        return static_cast<ViewAnimationCurve>((options & CurveMask) >> 16);
    }
};

// Told when an animation of the begin/commit style starts and stops
// (View::setAnimationDelegate). Empty default bodies.
class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    virtual void animationWillStart(const std::string& animationID, void* context) {
        (void)animationID;
        (void)context;
    }
    virtual void animationDidStop(const std::string& animationID, bool finished, void* context) {
        (void)animationID;
        (void)finished;
        (void)context;
    }
};

}  // namespace ui
