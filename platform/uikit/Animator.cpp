#include "platform/uikit/Animator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/foundation/Clock.h"

namespace ui {

struct Animator::Group {
    std::uint64_t seq = 0;
    Settings settings;
    double start = 0;  // clock time the animations begin (commit time + delay)
    int pending = 0;   // running animations not yet ended
    bool committed = false;
    bool finished = true;
    bool ended = false;

    double cycle() const { return settings.duration; }
    double total() const {
        double reps = settings.repeatCount > 1 ? settings.repeatCount : 1;
        if (std::isinf(reps)) return std::numeric_limits<double>::infinity();
        return settings.duration * reps * (settings.autoreverses ? 2 : 1);
    }
};

struct Layer::Running {
    LayerProperty property;
    Layer::Value from;
    Layer::Value to;
    std::shared_ptr<Animator::Group> group;
};

namespace {

constexpr double kTickInterval = 1.0 / 60.0;

// x(t) and y(t) of a cubic bezier from (0,0) to (1,1) with the given control points.
double bezier(double t, double p1, double p2) {
    double u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

double solveBezier(double x, double x1, double y1, double x2, double y2) {
    // Bisection on x(t), which is monotonic for control points in 0...1.
    double lo = 0, hi = 1, t = x;
    for (int i = 0; i < 40; ++i) {
        t = (lo + hi) / 2;
        double v = bezier(t, x1, x2);
        if (std::fabs(v - x) < 1e-7) break;
        if (v < x) {
            lo = t;
        } else {
            hi = t;
        }
    }
    return bezier(t, y1, y2);
}

double mix(double a, double b, double f) {
    return a + (b - a) * f;
}

cg::Point mix(cg::Point a, cg::Point b, double f) {
    return {mix(a.x, b.x, f), mix(a.y, b.y, f)};
}
cg::Size mix(cg::Size a, cg::Size b, double f) {
    return {mix(a.width, b.width, f), mix(a.height, b.height, f)};
}

RGBA rgbaOf(const std::optional<Color>& c) {
    if (!c) return RGBA{};
    return c->components();
}

Color mixColor(const RGBA& a, const RGBA& b, double f) {
    // A clear end keeps the other end's hue, so that fading in or out does not pass through black.
    RGBA from = a, to = b;
    if (from.a <= 0) from = RGBA{to.r, to.g, to.b, 0};
    if (to.a <= 0) to = RGBA{from.r, from.g, from.b, 0};
    return Color::rgba(mix(from.r, to.r, f), mix(from.g, to.g, f), mix(from.b, to.b, f),
                       mix(from.a, to.a, f));
}

// A 2-D transform as rotation * (upper-triangular scale and shear) plus translation.
struct Decomposed {
    double tx, ty, angle, sx, sy, shear;
};

Decomposed decompose(const cg::AffineTransform& m) {
    Decomposed d{};
    d.tx = m.tx;
    d.ty = m.ty;
    d.sx = std::hypot(m.a, m.b);
    d.angle = d.sx > 0 ? std::atan2(m.b, m.a) : 0;
    double c = std::cos(d.angle), s = std::sin(d.angle);
    d.shear = m.c * c + m.d * s;
    d.sy = -m.c * s + m.d * c;
    return d;
}

cg::AffineTransform recompose(const Decomposed& d) {
    double c = std::cos(d.angle), s = std::sin(d.angle);
    return {d.sx * c, d.sx * s, d.shear * c - d.sy * s, d.shear * s + d.sy * c, d.tx, d.ty};
}

cg::Transform3D mixTransform(const cg::Transform3D& a, const cg::Transform3D& b, double f) {
    if (a.isAffine() && b.isAffine()) {
        Decomposed da = decompose(a.affine()), db = decompose(b.affine());
        double delta = db.angle - da.angle;
        // The shorter way round.
        while (delta > M_PI) delta -= 2 * M_PI;
        while (delta < -M_PI) delta += 2 * M_PI;
        Decomposed r{mix(da.tx, db.tx, f), mix(da.ty, db.ty, f), da.angle + delta * f,
                     mix(da.sx, db.sx, f), mix(da.sy, db.sy, f), mix(da.shear, db.shear, f)};
        return cg::Transform3D::makeAffine(recompose(r));
    }
    cg::Transform3D r;
    const double* pa = &a.m11;
    const double* pb = &b.m11;
    double* pr = &r.m11;
    for (int i = 0; i < 16; ++i) pr[i] = mix(pa[i], pb[i], f);
    return r;
}

}  // namespace

Animator& Animator::shared() {
    static Animator* animator = new Animator();  // lives as long as the process
    return *animator;
}

void Animator::open(Settings settings) {
    auto g = std::make_shared<Group>();
    g->seq = nextSeq_++;
    g->settings = std::move(settings);
    g->start = ns::now() + std::max(0.0, g->settings.delay);
    open_.push_back(g);
}

Animator::Settings* Animator::current() {
    return open_.empty() ? nullptr : &open_.back()->settings;
}

bool Animator::shouldAnimate() const {
    if (open_.empty() || !enabled_ || disabledDepth_ > 0) return false;
    return open_.back()->settings.duration > 0;
}

void Animator::commit() {
    if (open_.empty()) return;
    auto g = open_.back();
    open_.pop_back();
    g->committed = true;
    g->start = ns::now() + std::max(0.0, g->settings.delay);
    const Settings& s = g->settings;
    if (s.willStart || !s.delegate.expired()) {
        // Started from the run loop, before anything of the group can end.
        std::weak_ptr<AnimationDelegate> delegate = s.delegate;
        auto willStart = s.willStart;
        std::string id = s.animationID;
        void* context = s.context;
        ns::RunLoop::main().perform([delegate, willStart, id, context] {
            if (auto d = delegate.lock()) d->animationWillStart(id, context);
            if (willStart) willStart(id, context);
        });
    }
    if (g->pending == 0) {
        groupEnded(g);
        scheduleFlush();
    } else {
        ensureTimer();
    }
}

void Animator::wait(double seconds, std::function<void(bool)> completion) {
    Settings s;
    s.duration = seconds;
    s.completion = std::move(completion);
    open(std::move(s));
    auto g = open_.back();
    // No property moves; a timer ends the group. It counts as running before the commit, or
    // the commit would end the empty group at once.
    const bool timed = seconds > 0;
    if (timed) ++g->pending;
    commit();
    if (timed && !g->ended) {
        // The timer holds the group: nothing else does until it ends.
        ns::RunLoop::main().performAfter(seconds, [this, grp = g] {
            if (grp->ended) return;
            if (--grp->pending == 0) {
                groupEnded(grp);
                flush();
            }
        });
    }
}

void Animator::openTransaction(double duration) {
    auto g = std::make_shared<Group>();
    g->seq = nextSeq_++;
    g->settings.duration = duration;
    g->start = ns::now();
    transactions_.push_back(g);
}

void Animator::setTransactionDuration(double duration) {
    if (!transactions_.empty()) transactions_.back()->settings.duration = duration;
}

bool Animator::shouldAnimateInTransaction() const {
    if (transactions_.empty() || !enabled_ || disabledDepth_ > 0) return false;
    return transactions_.back()->settings.duration > 0;
}

void Animator::recordInTransaction(Layer& layer, LayerProperty property, const Layer::Value& from,
                                   const Layer::Value& to) {
    recordIn(transactions_.back(), layer, property, from, to);
}

void Animator::closeTransaction(std::function<void()> completion, bool outermost) {
    if (transactions_.empty()) return;
    auto g = transactions_.back();
    transactions_.pop_back();
    if (completion) g->settings.completion = [completion = std::move(completion)](bool) { completion(); };
    // Completions of groups that end together run in the order the transactions closed.
    g->seq = nextSeq_++;
    closedTransactions_.push_back(g);
    if (!outermost) return;
    auto closed = std::move(closedTransactions_);
    closedTransactions_.clear();
    for (const auto& group : closed) startGroup(group);
    scheduleFlush();
    ensureTimer();
}

void Animator::startGroup(const std::shared_ptr<Group>& g) {
    g->committed = true;
    g->start = ns::now() + std::max(0.0, g->settings.delay);
    if (g->pending == 0) groupEnded(g);
}

void Animator::record(Layer& layer, LayerProperty property, const Layer::Value& from,
                      const Layer::Value& to) {
    recordIn(open_.back(), layer, property, from, to);
}

void Animator::recordIn(const std::shared_ptr<Group>& g, Layer& layer, LayerProperty property,
                        const Layer::Value& from, const Layer::Value& to) {
    for (auto& running : layer.running_) {
        if (running->property == property && running->group == g) {
            // Set twice in one block: one animation to the last value.
            running->to = to;
            return;
        }
    }
    remove(layer, property);
    auto r = std::make_shared<Layer::Running>();
    r->property = property;
    r->from = from;
    r->to = to;
    r->group = g;
    ++g->pending;
    if (layer.running_.empty()) active_.push_back(&layer);
    layer.running_.push_back(std::move(r));
}

void Animator::endRunning(Layer& layer, std::size_t index, bool finished) {
    // The layer now shows its model value where it showed an animation's: a change of what is on
    // screen like any other, or a window drawn last while the animation ran (on a slow machine its
    // first frame) would keep that picture.
    Layer::noteChange();
    auto r = layer.running_[index];
    layer.running_.erase(layer.running_.begin() + static_cast<std::ptrdiff_t>(index));
    if (layer.running_.empty())
        active_.erase(std::remove(active_.begin(), active_.end(), &layer), active_.end());
    auto& g = r->group;
    if (!finished) g->finished = false;
    if (--g->pending == 0 && g->committed) groupEnded(g);
}

void Animator::remove(Layer& layer) {
    if (layer.running_.empty()) return;
    while (!layer.running_.empty()) endRunning(layer, layer.running_.size() - 1, false);
    scheduleFlush();
}

void Animator::remove(Layer& layer, LayerProperty property) {
    for (std::size_t i = 0; i < layer.running_.size(); ++i) {
        if (layer.running_[i]->property == property) {
            endRunning(layer, i, false);
            scheduleFlush();
            return;
        }
    }
}

bool Animator::isOver(const Group& g, double now, double speed) {
    if (!g.committed) return false;
    if (speed <= 0) return false;  // a stopped layer keeps its animations where they are
    return (now - g.start) * speed >= g.total();
}

double Animator::fractionOf(const Group& g, double now, double speed) const {
    double d = g.settings.duration;
    if (now <= g.start) return 0;
    if (d <= 0) return 1;
    double elapsed = (now - g.start) * std::max(0.0, speed);
    double total = g.total();
    if (elapsed >= total) return g.settings.autoreverses ? 0 : 1;
    double cycles = elapsed / d;
    double whole = std::floor(cycles);
    double t = cycles - whole;
    if (g.settings.autoreverses && static_cast<long long>(whole) % 2 == 1) t = 1 - t;
    return curveValue(g.settings.curve, t);
}

LayerState Animator::presentation(const Layer& layer) const {
    LayerState state = layer.model_;
    if (layer.running_.empty()) return state;
    double now = ns::now();
    for (const auto& r : layer.running_) {
        double f = fractionOf(*r->group, now, layer.speed_);
        // An animation that has not started yet shows its start value; once over, the model.
        Layer::write(state, r->property, interpolate(r->from, r->to, f));
    }
    return state;
}

Layer::Value Animator::interpolate(const Layer::Value& from, const Layer::Value& to, double f) {
    if (from.index() != to.index()) return f < 1 ? from : to;
    return std::visit(
        [&](const auto& a) -> Layer::Value {
            using T = std::decay_t<decltype(a)>;
            const T& b = std::get<T>(to);
            if constexpr (std::is_same_v<T, double> || std::is_same_v<T, cg::Point> ||
                          std::is_same_v<T, cg::Size>) {
                return mix(a, b, f);
            } else if constexpr (std::is_same_v<T, cg::Rect>) {
                return cg::Rect{mix(a.origin, b.origin, f), mix(a.size, b.size, f)};
            } else if constexpr (std::is_same_v<T, cg::Transform3D>) {
                return mixTransform(a, b, f);
            } else if constexpr (std::is_same_v<T, std::optional<Color>>) {
                if (f <= 0) return a;
                if (f >= 1) return b;
                return std::optional<Color>(mixColor(rgbaOf(a), rgbaOf(b), f));
            } else {
                if (f <= 0) return a;
                if (f >= 1) return b;
                return mixColor(a.components(), b.components(), f);
            }
        },
        from);
}

double Animator::curveValue(ViewAnimationCurve curve, double t) {
    t = std::clamp(t, 0.0, 1.0);
    switch (curve) {
        case ViewAnimationCurve::Linear:
            return t;
        case ViewAnimationCurve::EaseIn:
            return solveBezier(t, 0.42, 0, 1, 1);
        case ViewAnimationCurve::EaseOut:
            return solveBezier(t, 0, 0, 0.58, 1);
        case ViewAnimationCurve::EaseInOut:
            break;
    }
    return solveBezier(t, 0.42, 0, 0.58, 1);
}

void Animator::ensureTimer() {
    if (timer_ != 0 || active_.empty()) return;
    timer_ = ns::RunLoop::main().addTimer(kTickInterval, true, [this] { tick(); });
}

void Animator::tick() {
    double now = ns::now();
    auto layers = active_;
    for (Layer* layer : layers) {
        // The layer may have lost its animations (and left active_) through an earlier one.
        if (std::find(active_.begin(), active_.end(), layer) == active_.end()) continue;
        for (std::size_t i = layer->running_.size(); i-- > 0;) {
            const Group& g = *layer->running_[i]->group;
            if (isOver(g, now, layer->speed_)) endRunning(*layer, i, true);
        }
    }
    if (active_.empty() && timer_ != 0) {
        ns::RunLoop::main().cancelTimer(timer_);
        timer_ = 0;
    }
    flush();
}

void Animator::groupEnded(const std::shared_ptr<Group>& g) {
    if (g->ended) return;
    g->ended = true;
    done_.push_back(g);
}

void Animator::scheduleFlush() {
    if (flushScheduled_ || done_.empty()) return;
    flushScheduled_ = true;
    ns::RunLoop::main().perform([this] {
        flushScheduled_ = false;
        flush();
    });
}

void Animator::flush() {
    while (!done_.empty()) {
        auto batch = std::move(done_);
        done_.clear();
        std::stable_sort(batch.begin(), batch.end(),
                         [](const auto& a, const auto& b) { return a->seq < b->seq; });
        for (const auto& g : batch) {
            const Settings& s = g->settings;
            if (s.completion) s.completion(g->finished);
            if (auto d = s.delegate.lock()) d->animationDidStop(s.animationID, g->finished, s.context);
            if (s.didStop) s.didStop(s.animationID, g->finished, s.context);
        }
    }
}

std::size_t Animator::runningCount() const {
    std::size_t n = 0;
    for (const Layer* l : active_) n += l->running_.size();
    return n;
}

}  // namespace ui
