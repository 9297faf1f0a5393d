// Pictures of a world through src/picture, as quivermesh-sim draws them:
// png() the present state, gif() a run.
#include <cerrno>
#include <cmath>
#include <memory>
#include <string>

#include "core/file.h"
#include "core/look.h"
#include "core/phys.h"
#include "errors.h"
#include "paths.h"
#include "picture/picture.h"
#include "py_world.h"

namespace py = pybind11;

namespace {

// Refuses a bad scale before any picture or file exists. The range is checked on the long long, so
// the cast to int below cannot lose anything.
picture_style style_of(long long scale, bool reverse, bool smooth)
{
    if (scale < 1 || scale > 8)
        throw py::value_error("scale must be between 1 and 8, not " + std::to_string(scale));
    picture_style s;
    s.scale = static_cast<int>(scale);
    s.reverse = reverse;
    s.smooth = smooth;
    return s;
}

// Needs a style from style_of, since a scale of 0 would divide by zero here. The caller owns the
// picture.
std::unique_ptr<picture> make_picture(const World &w, const picture_style &style)
{
    // Dividing the limit avoids overflow in side times scale, and rounding down loses nothing:
    // with a limit of 100 and scale 3, 100 / 3 is 33, so 33 (99 pixels) passes and 34 (102) is
    // refused.
    if (w.draw_wid > MAX_PICTURE_SIDE / style.scale || w.draw_ht > MAX_PICTURE_SIDE / style.scale)
        throw py::value_error("a picture of " + std::to_string(w.draw_wid) + " x " +
                              std::to_string(w.draw_ht) + " at scale " +
                              std::to_string(style.scale) + " would be wider or higher than " +
                              std::to_string(MAX_PICTURE_SIDE) + " pixels");
    std::unique_ptr<picture> pic(new picture(w.draw_wid, w.draw_ht, style));
    if (!pic->ok())
        throw core_failure("Out of memory");
    return pic;
}

// The scene belongs to the caller, so that gif can use one scene for all its frames.
void draw(const World &w, look_scene &scene, picture &pic)
{
    build_scene(w, scene);
    pic.draw(scene, w.spthick);
}

// Arguments are checked and the picture is drawn before safe_write is called, so its callback only
// has to encode.
void png(PyWorld *p, const py::object &path, long long scale, bool reverse, bool smooth)
{
    const World &w = use(p);
    const std::string name = file_path(path);
    std::unique_ptr<picture> pic = make_picture(w, style_of(scale, reverse, smooth));
    look_scene scene;
    draw(w, scene, *pic);
    file_status st = safe_write(name.c_str(), [&pic](FILE *f) { return pic->write_png(f); });
    if (st != FS_OK)
        raise_file_status(w, "write", st, errno, path, path_text(path));
}

// The run's frames as quivermesh-sim --steps steps --every every --gif
// takes them: step 0, every every-th step and the last, each at the time
// the run has taken so far.
void gif(PyWorld *p, const py::object &path, long long steps, long long every, double speed,
         long long scale, bool reverse, bool smooth)
{
    World &w = use(p);
    if (steps < 0)
        throw py::value_error("steps must be 0 or more, not " + std::to_string(steps));
    if (every < 1)
        throw py::value_error("every must be 1 or more, not " + std::to_string(every));
    // Written as !(speed > 0) so that NaN is refused too; isfinite then stops infinity.
    if (!(speed > 0) || !std::isfinite(speed))
        throw py::value_error(
            "speed must be a positive number of simulated time units per "
            "second");
    const picture_style style = style_of(scale, reverse, smooth);
    const std::string name = file_path(path);
    std::unique_ptr<picture> pic = make_picture(w, style);
    safe_output file;
    gif_animation anim;  // after its file, so that it goes first
    file_status st = file.open(name.c_str());
    if (st == FS_OK && !anim.open(file.stream(), pic->width(), pic->height(), style, speed))
        st = FS_WRITE_FAILED;
    // Raised before the first step, so a path that cannot be opened leaves the world as it was.
    if (st != FS_OK)
        raise_file_status(w, "write", st, errno, path, path_text(path));

    // These carry the first failure out of the block below, since a Python exception must not be
    // raised without the GIL.
    bool ok = true;
    int error = 0;
    {
        // The claim is taken before the GIL is released and, destroyed in reverse order, given up
        // after it is held again. Nothing between may touch a Python object.
        world_claim claim(p);
        py::gil_scoped_release unlocked;
        look_scene scene;
        // After a failed add no more frames are added and the first errno is kept, but the steps
        // run on, so the world still ends where the full run would.
        auto frame = [&](double t) {
            draw(w, scene, *pic);
            if (ok && !anim.add(*pic, t)) {
                ok = false;
                error = errno;
            }
        };
        double t = 0.0;
        frame(t);
        for (long long step = 1; step <= steps; step++) {
            animate_obj(w);
            t += w.last_dt;
            // One test for both cases keeps the last step from being drawn twice: 10 steps with
            // every 4 give frames at 0, 4, 8 and 10, and 8 steps give 0, 4 and 8.
            if (step % every == 0 || step == steps)
                frame(t);
        }
        // With no steps there is no mean to take, so the set step size stands in. Otherwise 10
        // steps taking 0.5 in all, with every 4, pass 4 * 0.05 = 0.2 to close.
        const double mean_step = steps > 0 ? t / static_cast<double>(steps) : w.params.cur_dt;
        if (ok && !anim.close(static_cast<double>(every) * mean_step)) {
            ok = false;
            error = errno;
        }
    }
    // The file is committed only once the animation has closed without failure; otherwise error
    // keeps the errno saved at the failing call.
    if (ok) {
        st = file.commit();
        error = errno;
    } else {
        file.discard();
        st = FS_WRITE_FAILED;
    }
    if (st != FS_OK)
        raise_file_status(w, "write", st, error, path, path_text(path));
}

}  // namespace

void bind_pictures(world_class &c)
{
    c.def("png", &png, py::arg("path"), py::arg("scale") = 1, py::arg("reverse") = false,
          py::arg("smooth") = false,
          R"doc(Draws the drawing area as the X program shows it into a PNG file at path,
scale times as large (1 to 8), the colours exchanged with reverse, antialiased
with smooth: the picture quivermesh-sim --png draws.)doc");
    c.def("gif", &gif, py::arg("path"), py::arg("steps"), py::arg("every") = 1,
          py::arg("speed") = 10.0, py::arg("scale") = 1, py::arg("reverse") = false,
          py::arg("smooth") = false,
          R"doc(Runs steps steps and writes them as one looping animated GIF at path: a
frame at the start, after every every-th step and after the last, played at
speed simulated time units per second; the GIF quivermesh-sim --steps STEPS
--every EVERY --gif PATH --speed SPEED draws.  The world is left where the
run ended.)doc");
}
