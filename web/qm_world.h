// The record behind a world handle of the web module: a world with what the
// page keeps beside it, shared by the module's files (qm_web.cpp, qm_lab.cpp).
#ifndef QUIVERMESH_QM_WORLD_H
#define QUIVERMESH_QM_WORLD_H

#include <string>
#include <vector>

#include "core/energy.h"
#include "core/gesture.h"
#include "core/look.h"
#include "core/recovery.h"
#include "core/ruler.h"
#include "core/state_hash.h"
#include "core/world.h"

// What the lab's calls keep between them: the ruler the page shows (its ends
// as they snapped) and the buffers they hand back.
struct qm_lab_page {
    bool ruler_shown = false;
    ruler_end ruler[2] = {{0, 0, -1, 0}, {0, 0, -1, 0}};

    std::vector<double> series;
    std::vector<double> ticks;
    std::string text;
    double numbers[32] = {};
};

// One world of the page with what the page keeps beside it: the editing
// mode, the pointer samples of a throw, the message of the latest call (""
// for none), when the browser's copy is due, the lab's page state, and the
// buffers the calls that return text or numbers hand back (valid until the
// next such call on the same world).  qm_world_new makes one, qm_world_free
// ends it; every other call names the one it works on, so a page may hold
// several.
struct qm_world {
    qm_world(int width, int height) : world(width, height) {}

    World world;
    int edit_mode = M_EDIT;
    motion_sample ring[MOTION_SAMPLES] = {};
    int ring_offset = 0;
    std::string message;
    // When the browser's copy of the structure is due (qm_keep_due).
    keep_schedule keeping;
    qm_lab_page lab;

    std::string saved;
    std::string saved_name;
    std::vector<double> state;
    look_scene scene;
    std::vector<int> scene_data;
    int overlay_data[6] = {};
    char status_line[STATUS_LINE_SIZE] = {};
    char slider_text[64] = {};
    char hash_text[STATE_HASH_TEXT_SIZE] = {};
};

#endif
