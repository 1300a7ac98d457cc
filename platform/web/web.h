#pragma once

// The page's side of this layer (kringelei.js), for the browser's main thread only unless
// said otherwise. Elements are named by the numbers the page gives them.

#include <cstdint>

extern "C" {

// The event loop.
// Keeps a wait pending on `doorbell` (a 32-bit word in the module's memory): whenever a
// thread rings it (sets it to 1 and wakes its waiters), the page calls kringelei_serve
// soon, as a task of its own behind the input already queued. False where the browser
// cannot wait on the word (no Atomics.waitAsync): the doorbell is then rung with a call
// posted to the main thread.
bool kringelei_page_arm_doorbell(std::int32_t* doorbell);
// Has the page call kringelei_serve in a task of its own, soon.
void kringelei_page_post_serve();
// The main thread has served what rang: a wait of kringelei_page_wait ends now.
void kringelei_page_served();
// Whether the main thread can let the browser run and come back (a test build); see
// kringelei_page_wait.
bool kringelei_page_can_wait();
// Lets the browser run: what it has queued (input, frames, timers, workers starting) and,
// if `milliseconds` is not 0, whatever comes until then or until the doorbell rings. Only
// where kringelei_page_can_wait.
void kringelei_page_wait(std::int32_t milliseconds);
// Returns to the browser from the program's main thread for good, keeping the stack as it is
// above `floor`: the browser calls into the program from then on with the stack pointer at
// `floor`. Never returns.
[[noreturn]] void kringelei_page_return_keeping_stack(std::uintptr_t floor);
// Asks for a call of kringelei_frame at the next frame of the display.
void kringelei_page_request_frame();
// The device pixel ratio; the page calls kringelei_ratio_changed when it changes.
double kringelei_page_ratio();

// The form: a window on the page with a title bar line showing `caption` as it is, over a
// client area of the given size holding the controls' extent. Returns its element.
int kringelei_page_form(const char* caption, int clientWidth, int clientHeight, int extentWidth,
                        int extentHeight);
void kringelei_page_show(int element, bool shown);
// Takes the element, and all it holds, off the page.
void kringelei_page_remove(int element);
// The page's title and what assistive tools read as the window's name.
void kringelei_page_name_form(int element, const char* name);
// Says `message` once through the form's live region.
void kringelei_page_announce(int form, const char* message);

// A panel in `parent` at the given place, which cuts off what lies in it beyond it.
int kringelei_page_panel(int parent, int left, int top, int width, int height);
// Fills the part of the panel `panel` at the given place in the colour given.
void kringelei_page_fill(int panel, int left, int top, int width, int height, int red, int green,
                         int blue);
// A paint box's <canvas> in the panel `panel`, of `width` x `height` canvas pixels, its
// picture `pictureWidth` x `pictureHeight`.
int kringelei_page_canvas(int panel, int width, int height, int pictureWidth, int pictureHeight);
// Gives the canvas another picture size (after a change of the device pixel ratio).
void kringelei_page_resize_canvas(int canvas, int pictureWidth, int pictureHeight);
// Shows `pixels` (RGBA, row by row, the canvas's picture size) in the canvas; `empty`: a
// picture with nothing drawn, shown without reading the pixels.
void kringelei_page_put_picture(int canvas, const std::uint8_t* pixels, bool empty);
// A push button with `caption` in `parent`; its clicks come to kringelei_button_clicked.
int kringelei_page_button(int parent, const char* caption, int left, int top, int width,
                          int height);
void kringelei_page_focus(int element);
bool kringelei_page_focused(int element);

// What assistive tools read: a role ("group"), a name and a description; an empty text
// removes the attribute. `controls`: the element controls the element `other`.
void kringelei_page_set_role(int element, const char* role);
void kringelei_page_set_label(int element, const char* name);
void kringelei_page_set_description(int element, const char* description);
void kringelei_page_add_controls(int element, int other);
// The element's id attribute (for the program's names of its controls).
void kringelei_page_set_id(int element, const char* id);

// Threads: how many the page runs now, each on a Web Worker of its own.
int kringelei_page_running_threads();
// Shows `message` on the page, outside the program's window, once: later calls do nothing.
void kringelei_page_notice(const char* message);

// Called by the page.
void kringelei_serve();
void kringelei_frame();
void kringelei_ratio_changed();
void kringelei_button_clicked(int id);
// How many times the paint boxes were wiped so far: the steps of all boxes.
double kringelei_wipes();
}
