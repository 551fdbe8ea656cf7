#pragma once
// Motion effects (a view drifting with the device's tilt). There is no motion sensor here:
// effects are kept on the view so that callers can add and inspect them, and never move it.

#include <memory>
#include <string>
#include <vector>

namespace ui {

class MotionEffect {
public:
    virtual ~MotionEffect() = default;
};

enum class InterpolatingMotionEffectType { TiltAlongHorizontalAxis, TiltAlongVerticalAxis };

class InterpolatingMotionEffect : public MotionEffect {
public:
    InterpolatingMotionEffect(std::string keyPath, InterpolatingMotionEffectType type)
        : keyPath_(std::move(keyPath)), type_(type) {}
    const std::string& keyPath() const { return keyPath_; }
    InterpolatingMotionEffectType type() const { return type_; }
    double minimumRelativeValue() const { return minimum_; }
    void setMinimumRelativeValue(double v) { minimum_ = v; }
    double maximumRelativeValue() const { return maximum_; }
    void setMaximumRelativeValue(double v) { maximum_ = v; }

private:
    std::string keyPath_;
    InterpolatingMotionEffectType type_;
    double minimum_ = 0;
    double maximum_ = 0;
};

class MotionEffectGroup : public MotionEffect {
public:
    const std::vector<std::shared_ptr<MotionEffect>>& motionEffects() const { return effects_; }
    void setMotionEffects(std::vector<std::shared_ptr<MotionEffect>> effects) {
        effects_ = std::move(effects);
    }

private:
    std::vector<std::shared_ptr<MotionEffect>> effects_;
};

}  // namespace ui
