// Step animations, progress pictures, pour clips and the versus score
// counter: clips whose only code is to rest on some frames and, on reaching
// their action frame, move their dish on. One table describes all of them.
#include <algorithm>
#include <optional>
#include <type_traits>
#include <variant>

#include "controls/gesture.hpp"

namespace gk {

namespace {
std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int f = from; f <= to; ++f) v.push_back(f);
    return v;
}
}  // namespace

const std::vector<StepClipInfo>& stepClips() {
    using K = StepKind;
    using A = StepAction;
    const std::vector<int> one{1}, none{}, pourStages{1, 5, 10, 15};
    static const std::vector<StepClipInfo> clips = {
        {"Symbol1_321", K::Starter, one, 26, A::Advance},
        {"add_chicken_231", K::Starter, one, 40, A::Advance},
        {"add_coconut_192", K::Starter, one, 45, A::Advance},
        {"add_kha_315", K::Starter, one, 53, A::Advance},
        {"add_makrood_327", K::Starter, one, 33, A::Advance},
        {"add_sai_206", K::Progress, range(1, 15), 25, A::Advance},
        {"add_takrai_317", K::Starter, one, 68, A::Advance},
        {"baitoeycount2_406", K::Counter, range(1, 6), 1, A::ShowTarget},
        {"boonim_trans_26", K::Other, one, 55, A::BackToOne, "removeMyChar"},
        {"bow1l_krathi_221", K::Pour, none, 20, A::Call, "fnnext"},
        {"bowl2_krathi_222", K::Starter, one, 55, A::Call, "fnnext"},
        {"bowl_kanomtom_207", K::Running, none, 58, A::Advance},
        {"bowl_klug_210", K::Running, none, 127, A::Advance},
        {"bowl_krathi_230", K::Running, none, 91, A::Advance},
        {"bowl_kunghang_304", K::Starter, one, 74, A::Advance},
        {"bowl_lemon_243", K::Starter, one, 85, A::Advance},
        {"bowl_matoom_265", K::Running, none, 66, A::Advance},
        {"bowl_namaunchun_204", K::Starter, one, 210, A::Advance},
        {"bowl_namchuem_289", K::Starter, one, 69, A::Advance},
        {"bowl_nammakampeak_242", K::Starter, one, 104, A::Advance},
        {"bowl_nampla_239", K::Starter, one, 62, A::Advance},
        {"bowl_takri_36", K::Running, none, 57, A::Advance},
        {"chang_coconut_200", K::Running, none, 40, A::Advance},
        {"cut_papaya_296", K::Progress, range(1, 20), 21, A::Advance},
        {"flour_279", K::Starter, one, 96, A::Advance},
        {"glass_269", K::Running, none, 136, A::Advance},
        {"kanomtom_boil_208", K::Running, none, 198, A::Advance},
        {"matoom_kua2_260", K::Running, none, 81, A::Advance},
        {"move_ice_293", K::Starter, one, 60, A::Advance},
        {"move_namBeeb_179", K::Starter, one, 108, A::Advance},
        {"move_pang_201", K::Running, none, 34, A::Advance},
        {"move_prickang_236", K::Starter, one, 112, A::Advance},
        {"move_prik_302", K::Starter, one, 42, A::Advance},
        {"move_prikpow_324", K::Starter, one, 91, A::Advance},
        {"move_sarim_291", K::Starter, one, 39, A::Advance},
        {"move_tomato_307", K::Starter, one, 99, A::Advance},
        {"move_unchan_172", K::Running, none, 43, A::Advance},
        {"namtarn_move_55", K::Starter, one, 145, A::Advance},
        {"peeplalay_191", K::Running, none, 44, A::Advance},
        {"pour_matoom_1_268", K::Pour, pourStages, 20, A::RestCall, "fnNext2"},
        {"pourbt_272", K::Pour, none, 10, A::Call, "fnnext"},
        {"pourwater_takrai2_61", K::Running, none, 41, A::Advance},
        {"pourwater_takrai_57", K::Pour, pourStages, 20, A::Call, "fnnext2"},
        {"pull_sarim_285", K::Starter, one, 90, A::Advance},
        {"salt_219", K::Starter, one, 111, A::Advance},
        {"takri_311", K::Progress, range(1, 12), 29, A::Advance},
        {"waterboil_baitoey_275", K::Running, none, 143, A::Advance},
        {"waterboil_matoom_266", K::Running, none, 108, A::Advance},
        {"waterboil_takrai_52", K::Running, none, 94, A::Advance},
        // The game's own, for steps the clips above do not show.
        {"baitoey_simmer", K::Running, none, 90, A::Advance},
        {"baitoey_glass", K::Running, none, 60, A::Advance},
        {"baitoey_pour", K::Pour, pourStages, 20, A::Call, "fnnext2"},
        {"somtum_peep_in", K::Starter, one, 50, A::Advance},
        {"tomyum_shrimp_in", K::Starter, one, 50, A::Advance},
        {"tomyum_hed_in", K::Starter, one, 50, A::Advance},
    };
    return clips;
}

int StepClipInfo::framesNeeded() const {
    int n = actionFrame;
    for (int r : rests) n = std::max(n, r);
    return n;
}

StepClip::StepClip(const StepClipInfo& i) : info(i) {
    std::vector<int> frames = info.rests;
    frames.push_back(info.actionFrame);
    frames.push_back(1);
    for (int f : frames)
        script(f, [this, f] {
            if (f == 1 && totalFrames() < info.framesNeeded())
                stage().warn("'" + className() + "' has " + std::to_string(totalFrames()) +
                             " frames; its action is on frame " + std::to_string(info.actionFrame));
            const bool rests = std::find(info.rests.begin(), info.rests.end(), f) != info.rests.end();
            if (rests) stop();
            if (f == info.actionFrame) act();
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
        reg.add(ClassInfo{c.cls, [&c] { return std::make_shared<StepClip>(c); }, callbacks, {}, c.framesNeeded()});
    }
}

}  // namespace gk
