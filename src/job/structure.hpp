#pragma once
// The "structure" job and the building blocks that every job kind shares:
// a layer stack by name, the task's shapes drawn on it with their size
// tests, the vertical window around a layer, and the "scene" event.
//
// Heights: z = 0 is the bottom of the first layer; layers follow upward in
// stack order; the substrate lies below 0, the cladding above the last
// layer. Lengths in um, steps in nm.
#include <optional>
#include <span>
#include <string_view>

#include "error/error.hpp"
#include "job/checks.hpp"
#include "job/event.hpp"
#include "job/shapes.hpp"
#include "job/structure_task.hpp"
#include "run/job.hpp"
#include "run/run.hpp"
#include "run/stop.hpp"
#include "stack/layer_stack.hpp"
#include "stack/structure.hpp"

namespace quarnelite::job {

// "soi_220" (the numbers ignored), "soi" and "nitride" (core core_nm / 1000
// um over bottom_oxide_um um; both needed: task error "stack \"{}\" needs
// core_nm and bottom_oxide_um"). Another name: "unknown stack \"{}\": soi_220,
// soi or nitride". The presets test the thicknesses.
Result<stack::LayerStack> named_stack(std::string_view name, std::optional<double> core_nm,
                                      std::optional<double> bottom_oxide_um);

// A structure of the stack with every rectangle, then circle, then ring
// drawn on its item's layer. Each item is tested before drawing
// (InvalidValue "rectangle", "circle" or "ring"); a ring of radius r and
// width w is drawn from r - w/2 to r + w/2. The first failure is returned.
Result<stack::Structure> draw(stack::LayerStack stack, std::span<const RectSpec> rects,
                              std::span<const CircleSpec> circles, std::span<const RingSpec> rings);

// z_um when given (unchecked here); otherwise 1 um below and above the first
// layer named `layer`, whose cell count at step_nm must pass check_cells.
// No such layer: task error "the stack has no layer {}".
Result<Window> window_z(const std::optional<Window>& z_um, std::string_view layer,
                        const stack::Structure& structure, double step_nm);

// The "scene" event: each layer bottom up with its span and media, every
// drawn shape's outline, the substrate's and the cladding's media. A medium
// is its material's name and Re permittivity at the wavelength; a material
// whose range excludes the wavelength fails with OutsideValidity (layers
// first, shapes' material before fill, then substrate, cladding).
Result<event::Scene> scene(const stack::Structure& structure, Window x_um, Window y_um, Window z_um,
                           double wavelength_um);

// The structure job's scene: window_z, the wavelength (InvalidValue
// "wavelength" unless positive and finite), then scene.
Result<event::Scene> structure_scene(const StructureTask& task, const stack::Structure& structure);

// Bytes a cell of the views takes at the peak of a run and its reading
// back: the raster's float, its JSON text in the event line (about 10
// bytes), the log's copy read back, the parsed value (16 bytes), its sorted
// text and the Python text of the event; about 50 measured without Python.
inline constexpr double view_bytes_per_cell = 64;

// Refuses (task error) views of x_um by y_um (top) and x_um by z (side) at
// step_nm whose cells would take more than the memory the process may have
// (pool::available_memory) at view_bytes_per_cell: "the views' {} cells
// would take about {} bytes to write and read back ({} a cell), more than
// this machine's {} bytes of memory: take a larger step_nm or a smaller
// window".
Status check_views_memory(const StructureTask& task, Window z);

// The "structure" kind's entry point: reads and validates the task, draws,
// checks the views' memory, records "scene", the top view of `layer` and,
// unless the stop handle gives a reason by then, the side view at y =
// side_y_um (or 0). Each view polls the stop handle per row while it is
// sampled and while its event is written; a view cut short is not recorded
// and the job ends with success. The first error ends the job; events
// recorded before it stay.
Status structure(const run::Job& job, run::Run& run, const run::Stop& stop);

}  // namespace quarnelite::job
