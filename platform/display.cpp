#include "display.hpp"

#include <algorithm>
#include <atomic>

#include "assets.hpp"
#include "stage.hpp"

namespace gk {

Vec2 Event::local() const { return current ? current->globalToLocal(stage) : stage; }

namespace {
std::atomic<uint64_t> nextSerial{1};
}  // namespace

DisplayObject::DisplayObject() : stage_(Stage::current()), serial_(nextSerial++) {}
DisplayObject::~DisplayObject() {
    for (auto& c : children_) c->parent_ = nullptr;
}

void DisplayObject::addChild(std::shared_ptr<DisplayObject> child) { addChildAt(std::move(child), children_.size()); }

void DisplayObject::addChildAt(std::shared_ptr<DisplayObject> child, size_t index) {
    if (!child || child.get() == this) return;
    if (child->parent_) child->parent_->removeChild(child.get());
    child->parent_ = this;
    if (child->timelineSlot < 0 && stage_) child->addedStamp = stage_->frameCount();
    index = std::min(index, children_.size());
    children_.insert(children_.begin() + static_cast<long>(index), std::move(child));
}

void DisplayObject::removeChild(DisplayObject* child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](const ObjPtr& c) { return c.get() == child; });
    if (it == children_.end()) return;
    (*it)->parent_ = nullptr;
    children_.erase(it);
}

void DisplayObject::removeChildren() {
    while (!children_.empty()) removeChild(children_.front().get());
}

DisplayObject* DisplayObject::child(const std::string& childName) const {
    for (auto& c : children_)
        if (c->name == childName) return c.get();
    return nullptr;
}

DisplayObject* DisplayObject::find(const std::string& path) const {
    const DisplayObject* at = this;
    size_t pos = 0;
    while (at && pos <= path.size()) {
        size_t dot = path.find('.', pos);
        std::string part = path.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
        if (part.empty()) return nullptr;
        at = at->child(part);
        if (dot == std::string::npos) break;
        pos = dot + 1;
    }
    return const_cast<DisplayObject*>(at);
}

Clip* DisplayObject::childClip(const std::string& childName) const {
    DisplayObject* c = child(childName);
    return c && c->kind() == Kind::Clip ? static_cast<Clip*>(c) : nullptr;
}

bool DisplayObject::onStage() const {
    const DisplayObject* o = this;
    while (o->parent_) o = o->parent_;
    return stage_ && o == &stage_->root();
}

Matrix DisplayObject::worldMatrix() const {
    Matrix m = localMatrix();
    for (const DisplayObject* p = parent_; p; p = p->parent_) m = p->localMatrix() * m;
    return m;
}

Matrix DisplayObject::drawMatrix() const {
    if (lookScale == 1) return localMatrix();
    const Rect b = localBounds();
    const double cx = b.x + b.w / 2, cy = b.y + b.h / 2, k = lookScale;
    return localMatrix() * Matrix{k, 0, 0, k, cx * (1 - k), cy * (1 - k)};
}

Rect DisplayObject::localBounds() const {
    Rect r = contentBounds();
    for (auto& c : children_) r = r.united(c->localMatrix().applyRect(c->localBounds()));
    return r;
}

Rect DisplayObject::boundsIn(const DisplayObject* space) const {
    Matrix toStage = worldMatrix();
    Matrix m = space ? space->worldMatrix().inverted() * toStage : toStage;
    return m.applyRect(localBounds());
}

double DisplayObject::width() const { return localMatrix().applyRect(localBounds()).w; }
double DisplayObject::height() const { return localMatrix().applyRect(localBounds()).h; }
void DisplayObject::setWidth(double w) {
    double base = localBounds().w;
    if (base > 0) scaleX = w / base;
}
void DisplayObject::setHeight(double h) {
    double base = localBounds().h;
    if (base > 0) scaleY = h / base;
}

double DisplayObject::mouseX() const { return globalToLocal(stage_->pointer()).x; }
double DisplayObject::mouseY() const { return globalToLocal(stage_->pointer()).y; }

bool DisplayObject::hitTestObject(const DisplayObject& other) const {
    return boundsIn(nullptr).overlaps(other.boundsIn(nullptr));
}

void DisplayObject::on(Ev ev, const std::string& handlerName, Handler fn) {
    auto& list = handlers_[static_cast<int>(ev)];
    for (auto& h : list)
        if (h.name == handlerName) {
            h.fn = std::move(fn);
            return;
        }
    list.push_back({handlerName, std::move(fn)});
}

void DisplayObject::off(Ev ev, const std::string& handlerName) {
    auto& list = handlers_[static_cast<int>(ev)];
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Named& h) { return h.name == handlerName; }),
               list.end());
}

bool DisplayObject::has(Ev ev, const std::string& handlerName) const {
    for (auto& h : handlers_[static_cast<int>(ev)])
        if (h.name == handlerName) return true;
    return false;
}

bool DisplayObject::listensFor(Ev ev) const { return !handlers_[static_cast<int>(ev)].empty(); }

bool DisplayObject::listens() const {
    for (int i = 0; i < static_cast<int>(Ev::Count); ++i)
        if (!handlers_[i].empty()) return true;
    return false;
}

void DisplayObject::dispatch(Event& e) {
    // Copy the names first: a handler may remove others (or itself).
    auto& list = handlers_[static_cast<int>(e.type)];
    std::vector<std::string> names;
    for (auto& h : list) names.push_back(h.name);
    auto keep = shared_from_this();
    for (auto& n : names) {
        auto& now = handlers_[static_cast<int>(e.type)];
        auto it = std::find_if(now.begin(), now.end(), [&](const Named& h) { return h.name == n; });
        if (it == now.end()) continue;
        auto fn = it->fn;
        e.current = this;
        fn(e);
    }
}

void DisplayObject::onFrame(const std::string& n, std::function<void()> fn) {
    stage_->addFrame(this, n, std::move(fn));
}
void DisplayObject::offFrame(const std::string& n) { stage_->removeFrame(this, n); }
bool DisplayObject::hasFrame(const std::string& n) const { return stage_->hasFrame(this, n); }
void DisplayObject::onKeyDown(const std::string& n, std::function<void(int)> fn) {
    stage_->addKey(this, true, n, std::move(fn));
}
void DisplayObject::offKeyDown(const std::string& n) { stage_->removeKey(this, true, n); }
void DisplayObject::onKeyUp(const std::string& n, std::function<void(int)> fn) {
    stage_->addKey(this, false, n, std::move(fn));
}
void DisplayObject::offKeyUp(const std::string& n) { stage_->removeKey(this, false, n); }
int DisplayObject::startTimer(double ms, std::function<void()> fn) {
    return stage_->startTimer(this, ms, std::move(fn));
}
void DisplayObject::stopTimer(int handle) { stage_->stopTimer(handle); }
void DisplayObject::startDrag(bool lockCenter) { stage_->startDrag(this, lockCenter); }
void DisplayObject::stopDrag() { stage_->stopDrag(this); }

std::optional<FieldRef> DisplayObject::findField(const std::string& n) const {
    auto it = fields_.find(n);
    if (it == fields_.end()) return std::nullopt;
    return it->second;
}

bool DisplayObject::call(const std::string& n) {
    auto it = methods_.find(n);
    if (it == methods_.end()) return false;
    auto fn = it->second;  // the method may replace itself
    auto keep = shared_from_this();
    fn();
    return true;
}

bool DisplayObject::callParent(const std::string& n) {
    if (!parent_) {
        stage_->warn("'" + name + "' has no parent to call " + n);
        return false;
    }
    if (!parent_->call(n)) {
        auto* pc = dynamic_cast<Clip*>(parent_);
        stage_->warn("'" + (pc ? pc->className() : parent_->name) + "' does not answer " + n + " (called by '" + name +
                     "')");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- Clip

Clip::Clip() = default;

const std::string& Clip::className() const {
    static const std::string none;
    return sym_ ? sym_->name : none;
}

Rect Clip::contentBounds() const {
    Rect r;
    for (auto& t : triangles_) {
        double l = std::min({t.p[0].x, t.p[1].x, t.p[2].x});
        double tp = std::min({t.p[0].y, t.p[1].y, t.p[2].y});
        double rr = std::max({t.p[0].x, t.p[1].x, t.p[2].x});
        double b = std::max({t.p[0].y, t.p[1].y, t.p[2].y});
        r = r.united({l, tp, rr - l, b - tp});
    }
    return r;
}

int Clip::totalFrames() const { return sym_ ? sym_->frames : 1; }

int Clip::frameOfLabel(const std::string& label) const {
    if (!sym_) return 0;
    auto it = sym_->labels.find(label);
    return it == sym_->labels.end() ? 0 : it->second;
}

void Clip::gotoAndStop(const std::string& label) {
    int f = frameOfLabel(label);
    if (!f) {
        stage_->warn("'" + className() + "' has no frame label \"" + label + "\"");
        playing_ = false;
        return;
    }
    goTo(f, false);
}

void Clip::gotoAndPlay(const std::string& label) {
    int f = frameOfLabel(label);
    if (!f) {
        stage_->warn("'" + className() + "' has no frame label \"" + label + "\"");
        return;
    }
    goTo(f, true);
}

void Clip::script(const std::string& label, std::function<void()> fn) {
    labelScripts_[label] = std::move(fn);
    if (int f = frameOfLabel(label)) scripts_[f] = labelScripts_[label];
}

void Clip::attach(const Symbol* sym) {
    sym_ = sym;
    if (!sym_) return;
    keyHint = keyHint || sym_->keyHint;
    for (auto& [l, fn] : labelScripts_)
        if (int f = frameOfLabel(l)) scripts_[f] = fn;
    frame_ = std::clamp(frame_, 1, totalFrames());
    rebuild();
}

void Clip::fillTriangle(Vec2 a, Vec2 b, Vec2 c, Color color) { triangles_.push_back({{a, b, c}, color}); }

void Clip::goTo(int frame, bool play) {
    // Its new frame's action may remove the clip from the tree (a last stage
    // that moves the dish on): it stays alive until the goto is done.
    auto keep = shared_from_this();
    frame = std::clamp(frame, 1, totalFrames());
    if (inAction_) {
        pending_ = {frame, play};  // applied when the running action returns
        return;
    }
    playing_ = play;
    if (frame == frame_) return;
    setFrame(frame);
    if (!entered) return;  // its action runs when it is first shown
    runActions();
    enterNewChildren();
}

void Clip::setFrame(int frame) {
    frame_ = frame;
    changedStamp = stage_->stamp();
    rebuild();
}

void Clip::rebuild() {
    if (!sym_) return;
    auto keep = shared_from_this();
    for (int slot = 0; slot < static_cast<int>(sym_->items.size()); ++slot) {
        const Item& it = sym_->items[static_cast<size_t>(slot)];
        auto existing = timelineKids_.find(slot);
        if (!it.activeOn(frame_)) {
            if (existing != timelineKids_.end()) {
                if (existing->second->parent() == this) removeChild(existing->second.get());
                timelineKids_.erase(existing);
                written_.erase(slot);
            }
            continue;
        }
        if (existing != timelineKids_.end()) continue;
        ObjPtr obj;
        switch (it.kind) {
            case ItemKind::Symbol:
                obj = stage_->create(it.ref);
                break;
            case ItemKind::Picture: {
                const SvgInfo* svg = stage_->assets().svg(it.ref);
                obj = std::make_shared<Picture>(it.ref, it.w, it.h, svg ? *svg : SvgInfo{});
                break;
            }
            case ItemKind::Text: {
                auto t = std::make_shared<TextField>();
                t->font = it.font;
                t->size = it.size;
                t->color = it.color;
                t->align = it.align;
                t->w = it.w;
                t->h = it.h;
                t->text = it.value;
                obj = t;
                break;
            }
            case ItemKind::Rect: {
                auto r = std::make_shared<RectShape>();
                r->w = it.w;
                r->h = it.h;
                r->radius = it.radius;
                r->fill = it.color;
                obj = r;
                break;
            }
            case ItemKind::Hit: {
                auto h = std::make_shared<HitArea>();
                h->w = it.w;
                h->h = it.h;
                obj = h;
                break;
            }
        }
        if (!obj) obj = std::make_shared<DisplayObject>();  // unknown symbol: an empty stand-in
        obj->name = it.name;
        obj->timelineSlot = slot;
        Props p = it.propsAt(frame_);
        obj->x = p.x;
        obj->y = p.y;
        obj->scaleX = p.sx;
        obj->scaleY = p.sy;
        obj->rotation = p.rot;
        obj->alpha = p.alpha;
        written_[slot] = {p.x, p.y, p.sx, p.sy, p.rot, p.alpha};
        // Keep timeline children in item order, below children added by code.
        size_t pos = 0;
        const auto& kids = children();
        while (pos < kids.size() && kids[pos]->timelineSlot >= 0 && kids[pos]->timelineSlot < slot) ++pos;
        addChildAt(obj, pos);
        timelineKids_[slot] = obj;
    }
    applyTracks();
}

void Clip::applyTracks() {
    for (auto& [slot, obj] : timelineKids_) {
        const Item& it = sym_->items[static_cast<size_t>(slot)];
        if (it.track.empty()) continue;
        auto w = written_.find(slot);
        if (w == written_.end()) continue;
        Written& last = w->second;
        // Code has taken this child over: the timeline leaves it alone.
        if (obj->x != last.x || obj->y != last.y || obj->scaleX != last.sx || obj->scaleY != last.sy ||
            obj->rotation != last.rot || obj->alpha != last.alpha) {
            written_.erase(w);
            continue;
        }
        Props p = it.propsAt(frame_);
        obj->x = p.x;
        obj->y = p.y;
        obj->scaleX = p.sx;
        obj->scaleY = p.sy;
        obj->rotation = p.rot;
        obj->alpha = p.alpha;
        last = {p.x, p.y, p.sx, p.sy, p.rot, p.alpha};
    }
}

void Clip::runActions() {
    auto keep = shared_from_this();
    for (int guard = 0; guard < 1000; ++guard) {
        auto it = scripts_.find(frame_);
        if (it == scripts_.end()) return;
        auto fn = it->second;
        inAction_ = true;
        pending_.reset();
        fn();
        inAction_ = false;
        if (!pending_) return;
        auto [f, play] = *pending_;
        pending_.reset();
        playing_ = play;
        if (f == frame_) return;
        setFrame(f);
    }
    stage_->warn("'" + className() + "': frame actions keep jumping; stopped");
}

void Clip::enterNewChildren() {
    auto kids = children();
    for (auto& c : kids) {
        if (c->parent() != this || c->entered || c->timelineSlot < 0) continue;
        c->entered = true;
        c->changedStamp = stage_->stamp();
        if (auto* clip = dynamic_cast<Clip*>(c.get())) {
            clip->runActions();
            clip->enterNewChildren();
        }
    }
}

void Clip::enterFrame() {
    entered = true;
    changedStamp = stage_->stamp();
    runActions();
}

void Clip::advance() {
    if (totalFrames() <= 1 || !playing_) return;
    int next = frame_ >= totalFrames() ? 1 : frame_ + 1;
    setFrame(next);
    runActions();
}

}  // namespace gk
