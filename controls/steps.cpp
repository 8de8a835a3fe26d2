// Step animations, progress pictures, pour clips and the versus score
// counter: clips whose only code is to rest on some frames and, on reaching
// their action frame, move their dish on. One table describes all of them;
// each clip's own length and labels say which frames those are.
#include <algorithm>
#include <optional>
#include <type_traits>
#include <variant>

#include "controls/gesture.hpp"

namespace gk {

const std::vector<StepClipInfo>& stepClips() {
    using K = StepKind;
    using A = StepAction;
    static const std::vector<StepClipInfo> clips = {
        {"Symbol1_321", K::Starter},
        {"add_chicken_231", K::Starter},
        {"add_coconut_192", K::Starter},
        {"add_kha_315", K::Starter},
        {"add_makrood_327", K::Starter},
        {"add_sai_206", K::Progress},
        {"add_takrai_317", K::Starter},
        {"baitoeycount2_406", K::Counter, A::ShowTarget},
        {"boonim_trans_26", K::Starter, A::BackToOne, "removeMyChar"},
        {"bow1l_krathi_221", K::HeldPour, A::Call, "fnnext"},
        {"bowl2_krathi_222", K::Starter, A::Call, "fnnext"},
        {"bowl_kanomtom_207", K::Running},
        {"bowl_klug_210", K::Running},
        {"bowl_krathi_230", K::Running},
        {"bowl_kunghang_304", K::Starter},
        {"bowl_lemon_243", K::Starter},
        {"bowl_matoom_265", K::Running},
        {"bowl_namaunchun_204", K::Starter},
        {"bowl_namchuem_289", K::Starter},
        {"bowl_nammakampeak_242", K::Starter},
        {"bowl_nampla_239", K::Starter},
        {"bowl_takri_36", K::Running},
        {"chang_coconut_200", K::Running},
        {"cut_papaya_296", K::Progress},
        {"flour_279", K::Starter},
        {"glass_269", K::Running},
        {"kanomtom_boil_208", K::Running},
        {"matoom_kua2_260", K::Running},
        {"move_ice_293", K::Starter},
        {"move_namBeeb_179", K::Starter},
        {"move_pang_201", K::Running},
        {"move_prickang_236", K::Starter},
        {"move_prik_302", K::Starter},
        {"move_prikpow_324", K::Starter},
        {"move_sarim_291", K::Starter},
        {"move_tomato_307", K::Starter},
        {"move_unchan_172", K::Running},
        {"namtarn_move_55", K::Starter},
        {"peeplalay_191", K::Running},
        {"pour_matoom_1_268", K::Pour, A::RestCall, "fnNext2"},
        {"pourbt_272", K::HeldPour, A::Call, "fnnext"},
        {"pourwater_takrai2_61", K::Running},
        {"pourwater_takrai_57", K::Pour, A::Call, "fnnext2"},
        {"pull_sarim_285", K::Starter},
        {"salt_219", K::Starter},
        {"takri_311", K::Progress},
        {"waterboil_baitoey_275", K::Running},
        {"waterboil_matoom_266", K::Running},
        {"waterboil_takrai_52", K::Running},
        // The game's own, for steps the clips above do not show.
        {"baitoey_simmer", K::Running},
        {"baitoey_glass", K::Running},
        {"baitoey_pour", K::Pour, A::Call, "fnnext2"},
        {"somtum_peep_in", K::Starter},
        {"tomyum_shrimp_in", K::Starter},
        {"tomyum_hed_in", K::Starter},
    };
    return clips;
}

std::string pourStageLabel(int stage) { return "tip" + std::to_string(stage); }

std::vector<std::string> StepClipInfo::labels() const {
    switch (kind) {
        case StepKind::Progress:
            return {kLastStage};
        case StepKind::Pour: {
            std::vector<std::string> l;
            for (int s = 1; s <= kPourStages; ++s) l.push_back(pourStageLabel(s));
            return l;
        }
        case StepKind::HeldPour:
            return {pourStageLabel(kPourStages)};
        default:
            return {};
    }
}

int StepClipInfo::framesNeeded() const {
    // An animation acts on a frame after the one it starts from; the versus
    // counter shows no points to five.
    if (kind == StepKind::Counter) return 6;
    return kind == StepKind::Pour || kind == StepKind::HeldPour ? 0 : 2;
}

StepClip::StepClip(const StepClipInfo& i) : info(i) {
    // The frames come from its symbol, which the stage attaches to it once made.
    const Stage* s = Stage::current();
    const Symbol* sym = s ? s->assets().symbol(info.cls) : nullptr;
    const int last = sym ? sym->frames : 1;
    auto labelled = [sym](const std::string& label) {
        if (!sym) return 0;
        auto it = sym->labels.find(label);
        return it == sym->labels.end() ? 0 : it->second;
    };
    action_ = last;
    switch (info.kind) {
        case StepKind::Starter:
            rests_ = {1};
            break;
        case StepKind::Running:
            break;
        case StepKind::Progress:
            for (int f = 1; f <= labelled(StepClipInfo::kLastStage); ++f) rests_.push_back(f);
            break;
        case StepKind::Pour:
            for (int stage = 1; stage < kPourStages; ++stage) rests_.push_back(labelled(pourStageLabel(stage)));
            action_ = labelled(pourStageLabel(kPourStages));
            break;
        case StepKind::HeldPour:
            action_ = labelled(pourStageLabel(kPourStages));
            break;
        case StepKind::Counter:
            for (int f = 1; f <= last; ++f) rests_.push_back(f);
            action_ = 1;
            break;
    }
    // A frame the symbol lacks (an asset the check reports) gets no action.
    std::vector<int> frames = rests_;
    frames.push_back(action_);
    for (int f : frames)
        if (f > 0)
            script(f, [this, f] {
                if (std::find(rests_.begin(), rests_.end(), f) != rests_.end()) stop();
                if (f == action_) act();
            });
}

void StepClip::act() {
    switch (info.action) {
        case StepAction::Advance:
            if (auto* p = dynamic_cast<Clip*>(parent())) p->nextFrame();
            break;
        case StepAction::RestCall:
            stop();  // a clip played on to this frame stays on it
            callParent(info.callback);
            break;
        case StepAction::Call:
            callParent(info.callback);
            break;
        case StepAction::BackToOne:
            gotoAndStop(1);
            // The grand-parent's hook is defined by no screen of the game yet.
            if (DisplayObject* grand = parent() ? parent()->parent() : nullptr)
                if (grand->answers(info.callback)) grand->call(info.callback);
            break;
        case StepAction::ShowTarget: {
            Clip* count = childClip("bowlcount");
            auto target = parent() ? parent()->findField("numvar") : std::nullopt;
            if (!count || !target) break;
            double value = 0;
            std::visit(
                [&value](auto* p) {
                    using T = std::decay_t<decltype(*p)>;
                    if constexpr (std::is_same_v<T, int> || std::is_same_v<T, double>)
                        value = *p;
                    else if constexpr (std::is_same_v<T, std::optional<double>>)
                        value = p->value_or(0);
                },
                *target);
            count->gotoAndStop(static_cast<int>(value));
            break;
        }
    }
}

void registerStepClips(ClassRegistry& reg) {
    for (const StepClipInfo& c : stepClips()) {
        std::vector<std::string> callbacks;
        // The grand-parent hook of BackToOne is optional, so it is no parent callback.
        if (c.callback && c.action != StepAction::BackToOne) callbacks.push_back(c.callback);
        ClassInfo info{c.cls, [&c] { return std::make_shared<StepClip>(c); }, callbacks, {}, c.framesNeeded()};
        info.labels = c.labels();
        reg.add(std::move(info));
    }
}

}  // namespace gk
