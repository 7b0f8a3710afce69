/*
 * Moves bodies through one step and stops them at impacts. RunImpactPass handles many records:
 * ImpactPass finds each record's earliest impact, with the terrain or another record, and queues
 * it in a time bucket. It then drains the buckets in time order, resolving contacts, advancing
 * clocks and rescheduling the records involved. Generation counters on each record make outdated
 * queued candidates be dropped or rescheduled. IntegrateWithCollisions moves a single body against
 * the terrain and fixed obstacle snapshots in a loop of sweeps. Both paths emit contact events and
 * integrate freely whatever time is left.
 */
#include "physics/impact_pass.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>

#include "physics/contact_solver.h"
#include "physics/overlap.h"
#include "physics/pair_contacts.h"
#include "physics/sorted_boxes.h"
#include "physics/sweep_memo.h"
#include "physics/sweeps.h"
#include "physics/terrain_contacts.h"

namespace quarrix::physics {
namespace {

// Used by the repeat count: an impact that advances a clock by no more than this counts as no
// progress.
constexpr double kNoProgress = 1e-8;  // s: an impact this close to the record's time did not advance it
// The most pushes Separate applies to two moving records.
constexpr int kMaxPushApart = 80;

// Position first, then rotation, over t seconds.
void IntegrateFreely(BodyState& state, double t) {
    state.IntegratePosition(t);
    state.IntegrateRotation(t);
}

Event MakeEvent(std::uint8_t type, std::uint64_t tick, std::uint64_t body, std::uint32_t duration_ms) {
    Event event;
    event.type = type;
    event.tick = tick;
    event.body = body;
    event.value = static_cast<std::int32_t>(duration_ms);
    return event;
}

// Event 4 for a contact of `body` with `other` (0 for the terrain).
Event ContactEvent(std::uint64_t tick, std::uint64_t body, std::uint64_t other, std::uint32_t duration_ms,
                   const ContactPoint& contact, double time, int bucket) {
    Event event = MakeEvent(event_type::kContact, tick, body, duration_ms);
    event.other = other;
    event.point = contact.point;
    event.normal = contact.normal_first;
    event.feature = contact.feature_first;
    event.secondary = contact.feature_second;
    event.scalar0 = time;
    event.bucket = bucket;
    return event;
}

// Event 8 for one contact of an impact: the prepared event 4 with the
// contact's own data.
void AppendDetail(std::vector<Event>& events, const Event& prepared, const std::vector<ContactPoint>& contacts) {
    // Each contact gets a copy of the event, so time, bucket and other body stay the same while
    // point, normal and features change.
    for (const ContactPoint& c : contacts) {
        Event detail = prepared;
        detail.type = event_type::kContactDetail;
        detail.point = c.point;
        detail.normal = c.normal_first;
        detail.feature = c.feature_first;
        detail.secondary = c.feature_second;
        events.push_back(detail);
    }
}

// Pass 0, then pass 1 when pass 0 applied nothing.
bool Resolve(ImpactResolution& impact, std::uint64_t& rotation_counter) {
    // Short-circuit: pass 1 runs only when pass 0 returns false.
    return ResolveContacts(0, impact, rotation_counter) || ResolveContacts(1, impact, rotation_counter);
}

// A queued impact for one record. The stamps copy generation counters at scheduling time, and
// Process compares them to find candidates made stale by later changes.
struct ImpactCandidate {
    int record = 0;
    int other = -1;  // -1: the terrain
    std::uint64_t impact_stamp = 0;
    std::uint64_t schedule_stamp = 0;
    std::uint64_t other_impact_stamp = 0;
    PairSweepResult sweep;
};

class ImpactPass {
public:
    ImpactPass(std::vector<StepMotion>& motions, const Terrain& terrain, double dt, std::uint64_t tick,
               std::uint32_t duration_ms, std::vector<Event>& events, bool detailed_trace,
               std::uint64_t& rotation_counter, const PairFilter& pair_filter)
        : motions_(motions),
          terrain_(terrain),
          dt_(dt),
          tick_(tick),
          duration_ms_(duration_ms),
          events_(events),
          detailed_trace_(detailed_trace),
          rotation_counter_(rotation_counter),
          pair_filter_(pair_filter) {}

    void Run() {
        // All reach boxes must exist before any Schedule call, because Schedule queries them for
        // every record.
        for (int i = 0; i < static_cast<int>(motions_.size()); ++i) RefreshReach(i);
        for (int i = 0; i < static_cast<int>(motions_.size()); ++i) Schedule(i);
        // `cursor_` is also read by Schedule, which needs the bucket being drained.
        for (cursor_ = 0; cursor_ < kImpactBuckets; ++cursor_) {
            std::deque<ImpactCandidate>& bucket = buckets_[static_cast<std::size_t>(cursor_)];
            // The bucket may grow while it is drained, because rescheduling can add to it.
            while (!bucket.empty()) {
                const ImpactCandidate candidate = std::move(bucket.front());
                bucket.pop_front();
                Process(candidate);
            }
        }
        // The rest of the step, free: the same integration as the record's
        // end state at dt, which its sweeps have mostly formed already.
        for (StepMotion& m : motions_) {
            // Records stopped by a limit or the filter, asleep, or at the impact limit get no
            // further motion.
            if (m.moving && !m.filter_stopped && !m.state->asleep && m.impacts < kMaxImpactsPerStep) {
                // A clock still before dt takes the precomputed end state. Otherwise the state is
                // integrated over dt - time.
                if (m.time < dt_) {
                    *m.state = m.EndStateAt(dt_);
                } else {
                    IntegrateFreely(*m.state, dt_ - m.time);
                }
            }
        }
    }

private:
    StepMotion& At(int index) { return motions_[static_cast<std::size_t>(index)]; }

    void Schedule(int index) {
        StepMotion& m = At(index);
        // Incremented first, so any candidate this record already has in a bucket no longer
        // matches and is dropped.
        ++m.schedule_generation;
        // The second impact test means impacts ≥ kMaxImpactsPerStep.
        if (m.filter_stopped || !m.moving || m.state->asleep || m.time >= dt_ || m.impacts > kMaxImpactsPerStep - 1) {
            return;
        }
        std::optional<ImpactCandidate> best;
        ContactPoint touching;
        // A record already touching the terrain gets an overlap candidate at its own current time,
        // with no sweep.
        if (RememberedTerrainContact(m, terrain_, touching)) {
            ImpactCandidate c;
            c.sweep.impact_time = c.sweep.last_free_time = m.time;
            c.sweep.started_overlapping = true;
            c.sweep.a_free = c.sweep.a_hit = *m.state;
            c.sweep.contact = touching;
            best = c;
        } else {
            ImpactCandidate c;
            double toi = 0.0;
            // Swept over the rest of the step. toi is measured from the record's clock, so it is
            // added to that clock.
            if (RememberedTerrainSweep(m, terrain_, dt_ - m.time, toi, c.sweep.a_free, c.sweep.contact, c.sweep.a_hit,
                                       c.sweep.moved_far, true)) {
                c.sweep.impact_time = c.sweep.last_free_time = m.time + toi;
                best = c;
            }
        }
        // Only the records whose reach boxes meet this one's can meet it, in
        // ascending order as the whole list would give them.
        reach_.Query(reach_.Box(static_cast<std::uint32_t>(index)), nearby_);
        for (const std::uint32_t slot : nearby_) {
            const int j = static_cast<int>(slot);
            StepMotion& other = At(j);
            // Skipped: the same record, filter-stopped records, a shared group other than -1,
            // pairs the filter lets pass, and pairs the broad check rules out.
            if (j == index || other.filter_stopped) continue;
            if (m.collision_group != -1 && m.collision_group == other.collision_group) continue;
            if (pair_filter_ && pair_filter_(m.id, other.id) == PairContactResponse::kPass) continue;
            if (!PairMayMeet(m, other, dt_)) continue;
            ImpactCandidate c;
            if (!RememberedPairSweep(m, other, dt_, c.sweep)) continue;
            // Only a strictly earlier impact replaces the best. Ties keep the terrain or the lower
            // list position.
            if (best && !(c.sweep.impact_time < best->sweep.impact_time)) continue;
            c.other = j;
            best = c;
        }
        if (!best) return;
        best->record = index;
        best->impact_stamp = m.impact_generation;
        best->schedule_stamp = m.schedule_generation;
        if (best->other >= 0) best->other_impact_stamp = At(best->other).impact_generation;
        // Bucket from the fraction of the step: an impact at half of dt lands in bucket
        // floor(kImpactBuckets / 2). Negative or NaN slots go to 0, and late ones to the last
        // bucket.
        const double slot = std::floor(best->sweep.impact_time * kImpactBuckets / dt_);
        const int bucket = slot > 0.0 ? static_cast<int>(std::min(slot, double{kImpactBuckets - 1})) : 0;
        // Buckets before the cursor are already drained. Such a candidate goes to the front of the
        // current bucket so it is processed next.
        if (bucket < cursor_) {
            buckets_[static_cast<std::size_t>(cursor_)].push_front(std::move(*best));
        } else {
            buckets_[static_cast<std::size_t>(bucket)].push_back(std::move(*best));
        }
    }

    // The broad phase: each record's PairMayMeetBounds, formed again whenever
    // the record's state or clock may have changed (only the two records of a
    // processed candidate change, just before they are scheduled again).
    void RefreshReach(int index) { reach_.Set(static_cast<std::uint32_t>(index), PairMayMeetBounds(At(index), dt_)); }

    void WakeForImpact(StepMotion& m) {
        BodyState& s = *m.state;
        // Only an asleep record is changed. Waking clears rest time and support and emits a wake
        // event.
        if (!s.asleep) return;
        s.asleep = false;
        s.rest_time = 0.0;
        s.supported = false;
        events_.push_back(MakeEvent(event_type::kWake, tick_, m.id, duration_ms_));
    }

    // Zeroes all motion and marks the record not moving. Other records then meet it as immovable.
    // Both generation bumps make its queued candidates stale.
    void StopMotion(StepMotion& m, std::uint64_t other_id) {
        BodyState& s = *m.state;
        s.velocity = {};
        s.spin = {};
        s.acceleration = {};
        s.angular_acceleration = {};
        m.moving = false;
        ++m.impact_generation;
        ++m.schedule_generation;
        Event event = MakeEvent(event_type::kStoppedByLimit, tick_, m.id, duration_ms_);
        event.point = s.position;
        event.scalar0 = m.time;
        event.scalar1 = m.impacts;
        event.other = other_id;
        events_.push_back(event);
    }

    // Both reach boxes are refreshed before either is scheduled, because scheduling a queries b's
    // box. b is rescheduled only if it still moves.
    void ScheduleBoth(int a, StepMotion* b, int b_index) {
        RefreshReach(a);
        if (b != nullptr) RefreshReach(b_index);
        Schedule(a);
        if (b != nullptr && b->moving) Schedule(b_index);
    }

    void Process(const ImpactCandidate& candidate) {
        StepMotion& a = At(candidate.record);
        StepMotion* b = candidate.other >= 0 ? &At(candidate.other) : nullptr;
        const PairSweepResult& sweep = candidate.sweep;
        // A candidate from an older Schedule of a, or for a record that no longer moves, is
        // dropped. A newer one exists or none is needed.
        if (a.filter_stopped || !a.moving || a.schedule_generation != candidate.schedule_stamp) return;
        // An impact on either record since scheduling outdated the sweep, so a is swept again.
        if ((b != nullptr && (b->filter_stopped || b->impact_generation != candidate.other_impact_stamp)) ||
            a.impact_generation != candidate.impact_stamp) {
            Schedule(candidate.record);
            return;
        }
        if (b != nullptr && pair_filter_) {
            const PairContactResponse response = pair_filter_(a.id, b->id);
            // With kPass, the new Schedule skips b through the same filter.
            if (response == PairContactResponse::kPass) {
                Schedule(candidate.record);
                return;
            }
            if (response == PairContactResponse::kStopFirst || response == PairContactResponse::kStopSecond) {
                const bool first = response == PairContactResponse::kStopFirst;
                StepMotion& stopped = first ? a : *b;
                *stopped.state = first ? sweep.a_free : sweep.b_free;
                stopped.time = sweep.impact_time;
                stopped.filter_stopped = true;
                ++stopped.impact_generation;
                ++stopped.schedule_generation;
                Event event = MakeEvent(event_type::kStoppedByFilter, tick_, stopped.id, duration_ms_);
                event.other = first ? b->id : a.id;
                event.point = sweep.contact.point;
                event.scalar0 = sweep.impact_time;
                events_.push_back(event);
                ScheduleBoth(candidate.record, b, candidate.other);
                return;
            }
        }

        const bool b_moving = b != nullptr && b->moving;
        // For a moving pair the impact time counts as progress. Against the terrain or a still
        // body, the last free time counts.
        const double progress_time = b_moving ? sweep.impact_time : sweep.last_free_time;
        // Counts consecutive impacts that leave a record's clock within kNoProgress. Any real
        // progress resets the count to 0.
        const int repeats_a = progress_time <= a.time + kNoProgress ? a.repeats + 1 : 0;
        const int repeats_b = b_moving && progress_time <= b->time + kNoProgress ? b->repeats + 1 : 0;
        const bool stop_a = repeats_a >= kMaxRepeats;
        const bool stop_b = b_moving && repeats_b >= kMaxRepeats;
        if (stop_a || stop_b) {
            if (stop_a) StopMotion(a, b != nullptr ? b->id : 0);
            if (stop_b) StopMotion(*b, a.id);
            ScheduleBoth(candidate.record, b, candidate.other);
            return;
        }
        a.repeats = repeats_a;
        *a.state = sweep.a_free;
        WakeForImpact(a);
        if (b_moving) {
            b->repeats = repeats_b;
            *b->state = sweep.b_free;
            WakeForImpact(*b);
        }

        Event event = ContactEvent(tick_, a.id, b != nullptr ? b->id : 0, duration_ms_, sweep.contact,
                                   sweep.impact_time, cursor_);
        // Overlap is resolved before contacts are collected, so the resolution starts from
        // separated positions.
        if (sweep.started_overlapping) Separate(a, b, sweep.contact);

        ImpactResolution impact;
        // When the sweep moved far, contacts are not collected and only the sweep's own contact is
        // used.
        if (!sweep.moved_far) {
            if (b != nullptr) {
                CollectPairContacts(sweep.a_hit, *a.shape, sweep.b_hit, *b->shape, false, impact.contacts);
            } else {
                impact.contacts = CollectTerrainContacts(sweep.a_hit, *a.shape, terrain_);
            }
        }
        if (impact.contacts.empty()) impact.contacts.push_back(sweep.contact);
        impact.a = a.state;
        impact.b = b != nullptr ? b->state : nullptr;
        // A stopped record acts as immovable.
        impact.b_immovable = b != nullptr && !b->moving;
        // Terrain impacts use friction 1.
        impact.friction = b != nullptr ? b->state->mass_properties.friction : 1.0f;
        impact.stacking = b != nullptr;
        // The event is pushed only after Resolve, which holds a pointer to it. Detail events are
        // appended ahead of it.
        impact.event = &event;
        Resolve(impact, rotation_counter_);
        if (detailed_trace_) AppendDetail(events_, event, impact.contacts);
        events_.push_back(event);

        // Clocks move to the impact time. The generation bumps make other queued candidates
        // against these records stale.
        a.time = sweep.impact_time;
        ++a.impact_generation;
        ++a.impacts;
        if (b_moving) {
            b->time = sweep.impact_time;
            ++b->impact_generation;
            ++b->impacts;
        }
        // Reaching the impact limit stops the record.
        if (a.impacts > kMaxImpactsPerStep - 1) StopMotion(a, b != nullptr ? b->id : 0);
        if (b_moving && b->impacts > kMaxImpactsPerStep - 1) StopMotion(*b, a.id);
        ScheduleBoth(candidate.record, b, candidate.other);
    }

    // Moves records that started the impact overlapping apart: out of the
    // terrain, out of a static body, or two moving bodies apart along the
    // line between them, the lighter one further.
    void Separate(StepMotion& a, StepMotion* b, const ContactPoint& contact) {
        if (b == nullptr) {
            PushOutOfTerrain(*a.state, *a.shape, terrain_, contact);
            return;
        }
        if (!b->moving) {
            PushOutOfBody(*a.state, *a.shape, TransientBody{b->id, *b->state, b->shape}, contact, true, &terrain_);
            return;
        }
        // Stacking contacts are not pushed apart.
        if (contact.feature_first == kStackingFeature) return;
        BodyState& sa = *a.state;
        BodyState& sb = *b->state;
        // Points from b to a, or along the contact normal when the centres coincide.
        const Vec3 direction = NormalizeOr(sa.position - sb.position, contact.normal);
        const float total = sa.mass_properties.mass + sb.mass_properties.mass;
        // a moves by b's share of the mass, so the lighter record moves further. For example,
        // masses 1 and 3 give share 0.75: a moves 0.75 d and b 0.25 d. A zero total splits the
        // move evenly.
        const float share = total > 0.0f ? sb.mass_properties.mass / total : 0.5f;
        float distance = 0.01f;
        // Pushes grow by 1.2 each time (0.01, 0.012, 0.0144, …) until the records no longer
        // overlap or the limit is reached.
        for (int move = 0; move < kMaxPushApart; ++move) {
            ContactPoint probe;
            if (!PairOverlapOfRecords(a, sa, *b, sb, probe)) break;
            sa.position += direction * (share * distance);
            sb.position -= direction * ((1.0f - share) * distance);
            distance *= 1.2f;
        }
    }

    std::vector<StepMotion>& motions_;
    const Terrain& terrain_;
    double dt_;
    std::uint64_t tick_;
    std::uint32_t duration_ms_;
    std::vector<Event>& events_;
    bool detailed_trace_;
    std::uint64_t& rotation_counter_;
    const PairFilter& pair_filter_;
    std::deque<ImpactCandidate> buckets_[kImpactBuckets];
    // Valid because motions_ is declared first, and members are initialised in declaration order.
    SortedBoxes reach_{motions_.size()};
    // Reused by every Schedule call to avoid reallocating.
    std::vector<std::uint32_t> nearby_;
    int cursor_ = 0;
};

}  // namespace

void RunImpactPass(std::vector<StepMotion>& motions, const Terrain& terrain, double dt, std::uint64_t tick,
                   std::uint32_t duration_ms, std::vector<Event>& events, bool detailed_trace,
                   std::uint64_t& rotation_counter, const PairFilter& pair_filter) {
    // A record's cached states hold for one pass: a caller may hand the same
    // records to the next pass with new states.
    for (StepMotion& m : motions) m.start_cache.valid = m.end_cache.valid = false;
    // A fresh pass per call, so buckets, reach boxes and the cursor start empty.
    ImpactPass(motions, terrain, dt, tick, duration_ms, events, detailed_trace, rotation_counter, pair_filter).Run();
}

void IntegrateWithCollisions(BodyState& state, const CollisionShape& shape, const Terrain& terrain,
                             const std::vector<ObstacleSnapshot>& obstacles, double dt, std::uint64_t body_id,
                             std::uint64_t tick, std::uint32_t duration_ms, std::vector<Event>& events,
                             bool detailed_trace, std::uint64_t& rotation_counter) {
    // Obstacles are tested only for a mesh shape. Terrain tests also accept point shapes.
    const bool mesh = !shape.vertices.empty() && !shape.triangles.empty();
    // With nothing to hit, or no geometry to hit with, the body moves freely for the whole step.
    if ((!terrain.IsValid() && obstacles.empty()) || (!mesh && shape.points.empty())) {
        IntegrateFreely(state, dt);
        return;
    }
    double remaining = dt;
    // The same bucket mapping as ImpactPass::Schedule, from time elapsed within the step.
    auto bucket_of = [&](double elapsed) {
        const double slot = std::floor(kImpactBuckets * elapsed / dt);
        return slot > 0.0 ? static_cast<int>(std::min(slot, double{kImpactBuckets - 1})) : 0;
    };
    for (int iteration = 0; iteration < kMaxImpactsPerStep; ++iteration) {
        const double elapsed = dt - remaining;
        // Already touching: move out and go on without collisions.
        ContactPoint touching;
        const ObstacleSnapshot* touched = nullptr;
        // The terrain is checked first. Obstacles are checked only when there is no terrain
        // contact, and the first touching one in the list is used.
        bool touches_ground = FindTerrainContact(state, shape, terrain, touching);
        if (!touches_ground && mesh) {
            for (const ObstacleSnapshot& obstacle : obstacles) {
                std::vector<ContactPoint> list;
                if (CollectPairContacts(state, shape, obstacle.state, *obstacle.shape, true, list)) {
                    touching = list.front();
                    touched = &obstacle;
                    break;
                }
            }
        }
        if (touches_ground || touched != nullptr) {
            events.push_back(ContactEvent(tick, body_id, touched != nullptr ? touched->id : 0, duration_ms, touching,
                                          elapsed, bucket_of(elapsed)));
            if (touched != nullptr) {
                PushOutOfBody(state, shape, TransientBody{touched->id, touched->state, touched->shape}, touching, false,
                              &terrain);
            } else {
                PushOutOfTerrain(state, shape, terrain, touching);
            }
            // After a push out, the rest of the step runs without collision tests.
            IntegrateFreely(state, remaining);
            return;
        }

        // The earliest impact over the rest of the step: the terrain, then
        // the obstacles in list order.
        double best_time = 0.0;
        BodyState free_state, hit_state;
        ContactPoint contact;
        bool moved_far = false;
        bool found = SweepAgainstTerrain(state, shape, terrain, remaining, best_time, free_state, contact, &hit_state,
                                         &moved_far, true);
        const ObstacleSnapshot* hit_obstacle = nullptr;
        if (mesh) {
            for (const ObstacleSnapshot& obstacle : obstacles) {
                double toi = 0.0;
                BodyState free_b, hit_b;
                ContactPoint contact_b;
                bool far_b = false;
                const TransientBody body{obstacle.id, obstacle.state, obstacle.shape};
                // Each obstacle is swept only up to the earliest impact found so far.
                if (!SweepAgainstBody(state, shape, body, found ? best_time : remaining, toi, free_b, contact_b, &hit_b,
                                      &far_b)) {
                    continue;
                }
                // Only a strictly earlier impact replaces the best, so ties keep the terrain or
                // the earlier obstacle.
                if (found && !(toi < best_time)) continue;
                found = true;
                best_time = toi;
                free_state = free_b;
                hit_state = hit_b;
                contact = contact_b;
                moved_far = far_b;
                hit_obstacle = &obstacle;
            }
        }
        if (!found) {
            IntegrateFreely(state, remaining);
            return;
        }

        state = free_state;
        // Resolution works on a local copy of the obstacle's state, since the snapshot is const
        // and the obstacle is treated as immovable.
        BodyState obstacle_state;
        ImpactResolution impact;
        if (!moved_far) {
            if (hit_obstacle != nullptr) {
                CollectPairContacts(hit_state, shape, hit_obstacle->state, *hit_obstacle->shape, false,
                                    impact.contacts);
            } else {
                impact.contacts = CollectTerrainContacts(hit_state, shape, terrain);
            }
        }
        if (impact.contacts.empty()) impact.contacts.push_back(contact);
        const double impact_elapsed = elapsed + best_time;
        Event event = ContactEvent(tick, body_id, hit_obstacle != nullptr ? hit_obstacle->id : 0, duration_ms, contact,
                                   impact_elapsed, bucket_of(impact_elapsed));
        if (detailed_trace) AppendDetail(events, event, impact.contacts);
        // Clamped so rounding cannot make the remaining time negative.
        remaining = std::max(0.0, remaining - best_time);
        impact.a = &state;
        if (hit_obstacle != nullptr) {
            obstacle_state = hit_obstacle->state;
            impact.b = &obstacle_state;
            impact.b_immovable = true;
            impact.friction = hit_obstacle->friction;
        }
        impact.event = &event;
        impact.detail = detailed_trace ? &events : nullptr;
        const bool applied = Resolve(impact, rotation_counter);
        events.push_back(event);
        // A zero-time impact that applied nothing would repeat without progress, so the rest of
        // the step runs freely.
        if (best_time <= 0.0 && !applied) {
            IntegrateFreely(state, remaining);
            return;
        }
        // The negated comparison also ends the loop when `remaining` is NaN.
        if (!(remaining > 1e-8)) return;
    }
    // After the impact limit, the time still left is integrated freely.
    IntegrateFreely(state, remaining);
}

}  // namespace quarrix::physics
