// The model side of the panel's commands and of the editing gestures; the
// front ends keep their events, widgets and overlays.
#include "core/actions.h"

#include "core/history.h"
#include "core/obj.h"
#include "core/params.h"
#include "core/phys.h"
#include "core/quivermesh.h"
#include "core/select.h"

namespace {

bool selected(int status) { return (status & (S_ALIVE | S_SELECTED)) == (S_ALIVE | S_SELECTED); }

const action_result k_none = {AR_NONE, nullptr};
const action_result k_draw = {AR_DRAW, nullptr};
const action_result k_all = {AR_ALL, nullptr};

}  // namespace

action_result act_set_center()
{
    history_record();
    set_center();
    return k_draw;
}

action_result act_set_rest_length()
{
    history_record();
    set_sel_restlen();
    return k_none;
}

action_result act_select_all()
{
    select_all();
    eval_selection();
    return k_draw;
}

action_result act_delete()
{
    history_record();
    delete_selected();
    return k_draw;
}

action_result act_save_state()
{
    save_state();
    sst = mst;
    return k_none;
}

// Without a snapshot the store is kept: emptying it would lose the user's
// work for nothing.
action_result act_restore_state()
{
    if (!have_saved_state())
        return {AR_REFUSED, "No saved state to restore"};
    history_record();
    // The store goes first: it resets center_id, which the record copy then
    // sets to the value that belongs to the objects.
    restore_state();
    mst = sst;
    simulated_time = 0.0;
    return k_all;
}

action_result act_duplicate()
{
    history_record();
    duplicate_selected();
    return k_draw;
}

action_result act_reset()
{
    history_record();
    delete_all();
    mst = initst;
    init_objects();
    simulated_time = 0.0;
    return k_all;
}

action_result act_slider(int id)
{
    if (id == slider_limits[SL_MASS].id) {
        for (int i = 0; i < num_mass; i++)
            if (selected(masses[i].status)) {
                masses[i].mass_val = mst.cur_mass;
                masses[i].radius = mass_radius(mst.cur_mass);
            }
        return k_draw;
    }
    if (id == slider_limits[SL_ELAST].id) {
        for (int i = 0; i < num_mass; i++)
            if (selected(masses[i].status))
                masses[i].elastic = mst.cur_rest;
    } else if (id == slider_limits[SL_KSPRING].id) {
        for (int i = 0; i < num_spring; i++)
            if (selected(springs[i].status))
                springs[i].ks = mst.cur_ks;
    } else if (id == slider_limits[SL_KDAMP].id) {
        for (int i = 0; i < num_spring; i++)
            if (selected(springs[i].status))
                springs[i].kd = mst.cur_kd;
    }
    return k_none;
}

action_result act_fixed_mass()
{
    for (int i = 0; i < num_mass; i++)
        if (selected(masses[i].status)) {
            if (mst.fix_mass)
                masses[i].status |= S_FIXED;
            else
                masses[i].status &= ~S_FIXED;
            masses[i].status &= ~S_TEMPFIXED;
        }
    return k_draw;
}
