#include "platform/host/window.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/bios/speaker.h"
#include "platform/host/host_input.h"
#include "platform/host/snapshot.h"
#include "platform/mouse/mouse.h"
#include "platform/video/display.h"

namespace pc {

namespace {

constexpr int kInitialWidth = 960;   // 4:3
constexpr int kInitialHeight = 720;
constexpr int kAudioRate = 44100;
constexpr int16_t kAudioLevel = 3000;
constexpr uint8_t kExtendedPrefix = 0xE0;
constexpr uint8_t kBreakBit = 0x80;

// PC scan code (set 1) of a host key; E0h-prefixed keys carry 0x100.
constexpr uint16_t kExtended = 0x100;

uint16_t pc_scancode(SDL_Scancode s) {
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) {
    constexpr uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                     0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    return letters[s - SDL_SCANCODE_A];
  }
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_0) return uint16_t(0x02 + (s - SDL_SCANCODE_1));
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10) return uint16_t(0x3B + (s - SDL_SCANCODE_F1));
  switch (s) {
    case SDL_SCANCODE_RETURN: return 0x1C;
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_BACKSLASH: return 0x2B;
    case SDL_SCANCODE_NONUSHASH: return 0x2B;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0x56;
    case SDL_SCANCODE_CAPSLOCK: return 0x3A;
    case SDL_SCANCODE_F11: return 0x57;
    case SDL_SCANCODE_F12: return 0x58;
    case SDL_SCANCODE_SCROLLLOCK: return 0x46;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 0x45;
    case SDL_SCANCODE_LCTRL: return 0x1D;
    case SDL_SCANCODE_LSHIFT: return 0x2A;
    case SDL_SCANCODE_LALT: return 0x38;
    case SDL_SCANCODE_RSHIFT: return 0x36;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
    case SDL_SCANCODE_KP_MINUS: return 0x4A;
    case SDL_SCANCODE_KP_PLUS: return 0x4E;
    case SDL_SCANCODE_KP_7: return 0x47;
    case SDL_SCANCODE_KP_8: return 0x48;
    case SDL_SCANCODE_KP_9: return 0x49;
    case SDL_SCANCODE_KP_4: return 0x4B;
    case SDL_SCANCODE_KP_5: return 0x4C;
    case SDL_SCANCODE_KP_6: return 0x4D;
    case SDL_SCANCODE_KP_1: return 0x4F;
    case SDL_SCANCODE_KP_2: return 0x50;
    case SDL_SCANCODE_KP_3: return 0x51;
    case SDL_SCANCODE_KP_0: return 0x52;
    case SDL_SCANCODE_KP_PERIOD: return 0x53;
    // The grey keys of the enhanced keyboard, sent with the E0h prefix.
    case SDL_SCANCODE_KP_ENTER: return kExtended | 0x1C;
    case SDL_SCANCODE_RCTRL: return kExtended | 0x1D;
    case SDL_SCANCODE_KP_DIVIDE: return kExtended | 0x35;
    case SDL_SCANCODE_RALT: return kExtended | 0x38;
    case SDL_SCANCODE_HOME: return kExtended | 0x47;
    case SDL_SCANCODE_UP: return kExtended | 0x48;
    case SDL_SCANCODE_PAGEUP: return kExtended | 0x49;
    case SDL_SCANCODE_LEFT: return kExtended | 0x4B;
    case SDL_SCANCODE_RIGHT: return kExtended | 0x4D;
    case SDL_SCANCODE_END: return kExtended | 0x4F;
    case SDL_SCANCODE_DOWN: return kExtended | 0x50;
    case SDL_SCANCODE_PAGEDOWN: return kExtended | 0x51;
    case SDL_SCANCODE_INSERT: return kExtended | 0x52;
    case SDL_SCANCODE_DELETE: return kExtended | 0x53;
    // Pause with Ctrl held comes as E0h 46h: Ctrl-Break (Pause alone has no use here).
    case SDL_SCANCODE_PAUSE: return kExtended | 0x46;
    default: return 0;
  }
}

// The square wave of the speaker, made in SDL's audio thread from what the machine said last.
struct Tone {
  std::atomic<uint32_t> millihertz{0};  // 0 = silent
  double phase = 0;                     // audio thread only
};

void fill_audio(void* user, Uint8* stream, int bytes) {
  auto* tone = static_cast<Tone*>(user);
  auto* out = reinterpret_cast<int16_t*>(stream);
  int samples = bytes / int(sizeof(int16_t));
  double hz = tone->millihertz.load(std::memory_order_relaxed) / 1000.0;
  // Tones above hearing are silence (the speaker only clicks for them).
  if (hz <= 0 || hz > 20000) {
    std::fill(out, out + samples, int16_t(0));
    tone->phase = 0;
    return;
  }
  double step = hz / kAudioRate;
  for (int i = 0; i < samples; ++i) {
    out[i] = tone->phase < 0.5 ? kAudioLevel : int16_t(-kAudioLevel);
    tone->phase += step;
    if (tone->phase >= 1) tone->phase -= std::floor(tone->phase);
  }
}

// A texture of one pass of the scaling, made again when its size changes.
struct Stage {
  SDL_Texture* texture = nullptr;
  int w = 0, h = 0;

  bool make(SDL_Renderer* renderer, int access, int width, int height) {
    if (texture && w == width && h == height) return true;
    reset();
    // RGB888 is the frame's own 0x00RRGGBB: no conversion, no alpha to blend.
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, access, width, height);
    if (!texture) return false;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    w = width;
    h = height;
    return true;
  }
  void reset() {
    if (texture) SDL_DestroyTexture(texture);
    texture = nullptr;
    w = h = 0;
  }
};

class Window {
 public:
  explicit Window(Machine& m) : m_(m) {}
  ~Window() { close(); }

  bool open(std::string& error) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      error = std::string("cannot open a window: ") + SDL_GetError();
      return false;
    }
    if (create(SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE) && !std::getenv("SDL_RENDER_DRIVER") &&
        emulated_gl()) {
      // Where GL is emulated on the processor (no graphics card), SDL's own software
      // renderer draws these small pictures far more cheaply.
      destroy_window();
      create(SDL_RENDERER_SOFTWARE);
    }
    if (!renderer_) create(SDL_RENDERER_SOFTWARE);
    if (!window_ || !renderer_) {
      error = std::string("cannot open a window: ") + SDL_GetError();
      close();
      return false;
    }
    SDL_RendererInfo info{};
    software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && info.name && std::strcmp(info.name, "software") == 0;
    SDL_ShowCursor(SDL_DISABLE);
    open_audio();
    return true;
  }

  void close() {
    if (audio_) SDL_CloseAudioDevice(audio_);
    audio_ = 0;
    bool had_window = window_ != nullptr;
    destroy_window();
    if (had_window) SDL_Quit();
  }

  // The first program has ended by itself: its last screen stays up, the status in the
  // title, until a key, a click or the window's close (whatever was down already, or
  // repeats, does not count).
  void hold(int status) {
    if (!window_) return;
    std::string caption = title() + ": ended, status " + std::to_string(status);
    SDL_SetWindowTitle(window_, caption.c_str());
    // The screen as the program left it, drawn after the last retrace or not.
    render_screen(m_, current_);
    force_draw_ = true;
    draw();
    for (;;) {
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, 100)) {
        if (e.type == SDL_QUIT || (e.type == SDL_KEYDOWN && !e.key.repeat) || e.type == SDL_MOUSEBUTTONDOWN) return;
        if (e.type == SDL_WINDOWEVENT &&
            (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
          redraw();
      }
    }
  }

  // The machine's present hook: take host events, and show the newest snapshot of the
  // screen (each comes once, when it is new).
  void present() {
    if (!window_) return;
    pump_events();
    update_tone();
    uint64_t clocks = 0;
    if (take_newest_snapshot(m_, current_, clocks)) draw();
    else if (force_draw_) redraw();
  }

 private:
  bool create(Uint32 renderer_flags) {
    window_ = SDL_CreateWindow(title().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kInitialWidth,
                               kInitialHeight, SDL_WINDOW_RESIZABLE);
    if (window_) renderer_ = SDL_CreateRenderer(window_, -1, renderer_flags);
    if (!renderer_) destroy_window();
    return renderer_ != nullptr;
  }

  void destroy_window() {
    for (Stage* stage : {&frame_stage_, &prescaled_, &smoothed_}) stage->reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
  }

  // A GL renderer whose GL is Mesa's processor rasteriser.
  bool emulated_gl() {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
      return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned kGlRenderer = 0x1F01;
    const char* name = get_string ? reinterpret_cast<const char*>(get_string(kGlRenderer)) : nullptr;
    if (!name) return false;
    for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
      if (std::strstr(name, soft)) return true;
    return false;
  }

  static std::string title() {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "vpc";
    exe[n] = 0;
    const char* slash = std::strrchr(exe, '/');
    return slash ? slash + 1 : exe;
  }

  // Without a sound server or sound card the audio libraries only print complaints (an
  // audio driver named in SDL_AUDIODRIVER is always tried).
  static bool sound_available() {
    if (std::getenv("SDL_AUDIODRIVER") || access("/dev/snd", F_OK) == 0) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime) return false;
    std::string dir = runtime;
    return access((dir + "/pulse/native").c_str(), F_OK) == 0 || access((dir + "/pipewire-0").c_str(), F_OK) == 0;
  }

  void open_audio() {
    if (!sound_available() || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want{};
    want.freq = kAudioRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = fill_audio;
    want.userdata = &tone_;
    SDL_AudioSpec have{};
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio_) SDL_PauseAudioDevice(audio_, 0);
  }

  void update_tone() {
    if (!audio_) return;
    double hz = 0;
    bool on = speaker_sounding(m_, &hz);
    tone_.millihertz.store(on && hz > 0 && hz < 1e6 ? uint32_t(hz * 1000) : 0, std::memory_order_relaxed);
  }

  void send_key(uint16_t code, bool down) {
    if (code & kExtended) post_host_input(m_, {HostInputKind::scancode, kExtendedPrefix});
    post_host_input(m_, {HostInputKind::scancode, uint8_t((code & 0x7F) | (down ? 0 : kBreakBit))});
  }

  void release_held_keys() {
    for (size_t s = 0; s < held_.size(); ++s)
      if (held_[s]) {
        held_[s] = false;
        send_key(pc_scancode(SDL_Scancode(s)), false);
      }
  }

  // True when anything came.
  bool pump_events() {
    SDL_Event e;
    bool any = false;
    while (SDL_PollEvent(&e)) {
      any = true;
      switch (e.type) {
        case SDL_QUIT:
          if (!closing_) post_host_input(m_, {HostInputKind::close});
          closing_ = true;
          break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) release_held_keys();
          if (e.window.event == SDL_WINDOWEVENT_ENTER) pointer_entered_ = true;
          if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            force_draw_ = true;
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
          SDL_Scancode s = e.key.keysym.scancode;
          uint16_t code = pc_scancode(s);
          if (!code || size_t(s) >= held_.size()) break;
          bool down = e.type == SDL_KEYDOWN;
          if (!down && !held_[s]) break;  // released after focus came back: already sent
          held_[s] = down;
          send_key(code, down);  // a held key repeats its make code, as the keyboard does
          break;
        }
        case SDL_MOUSEMOTION: {
          // The motion that comes with the pointer entering (the window may have appeared
          // under it) and a motion to where the pointer was are no moves of the user's.
          bool moved = !std::exchange(pointer_entered_, false) && (e.motion.x != pointer_x_ || e.motion.y != pointer_y_);
          pointer_x_ = e.motion.x;
          pointer_y_ = e.motion.y;
          if (moved) move_mouse(e.motion.x, e.motion.y);
          break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
          MouseButton b = e.button.button == SDL_BUTTON_LEFT    ? MouseButton::left
                          : e.button.button == SDL_BUTTON_RIGHT ? MouseButton::right
                          : e.button.button == SDL_BUTTON_MIDDLE ? MouseButton::middle
                                                                 : MouseButton(0xFF);
          if (b == MouseButton(0xFF)) break;
          move_mouse(e.button.x, e.button.y);
          post_host_input(m_, {HostInputKind::mouse_button, uint8_t(b), e.type == SDL_MOUSEBUTTONDOWN});
          break;
        }
        default:
          break;
      }
    }
    return any;
  }

  // Window coordinates are in the window's own units; the picture rectangle is in the
  // renderer's pixels, which differ on high-density screens.
  void move_mouse(int wx, int wy) {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    if (ww <= 0 || wh <= 0) return;
    SDL_Rect d = picture_rect(ow, oh);
    if (d.w <= 1 || d.h <= 1) return;
    double px = (double(wx) * ow / ww - d.x) / (d.w - 1);
    double py = (double(wy) * oh / wh - d.y) / (d.h - 1);
    post_host_input(m_, {HostInputKind::mouse_move, 0, false, float(std::clamp(px, 0.0, 1.0)),
                         float(std::clamp(py, 0.0, 1.0))});
  }

  // The largest 4:3 rectangle in the middle of the output.
  static SDL_Rect picture_rect(int ow, int oh) {
    int w = std::min(ow, oh * 4 / 3);
    int h = w * 3 / 4;
    return SDL_Rect{(ow - w) / 2, (oh - h) / 2, w, h};
  }

  // The textures of the passes for a frame of fw x fh shown in `dest`, scaled by whole
  // multiples ix, iy; false without the frame's own.
  bool make_textures(int fw, int fh, const SDL_Rect& dest, int ix, int iy) {
    // An axis that its whole multiple fills exactly is scaled last, by nearest; the other is
    // multiplied first and then smoothed to the rectangle. So the smooth pass, the costly
    // one, runs at the picture's own width wherever the width is an exact multiple.
    const bool exact_x = dest.w == fw * ix, exact_y = dest.h == fh * iy;
    const int pw = exact_x ? fw : fw * ix, ph = exact_y ? fh : fh * iy;
    const int sw = exact_x ? fw : dest.w, sh = exact_y ? fh : dest.h;
    const bool prescale = pw != fw || ph != fh, smooth = sw != pw || sh != ph;
    if (!frame_stage_.make(renderer_, SDL_TEXTUREACCESS_STREAMING, fw, fh)) return false;
    if (!prescale) prescaled_.reset();
    else prescaled_.make(renderer_, SDL_TEXTUREACCESS_TARGET, pw, ph);
    // A smooth pass that fills the rectangle itself draws into the window.
    if (!smooth || (sw == dest.w && sh == dest.h)) smoothed_.reset();
    else smoothed_.make(renderer_, SDL_TEXTUREACCESS_TARGET, sw, sh);
    // Each texture keeps the scale mode of the pass that reads it: the smooth pass reads the
    // last texture before it, linear; every other pass is nearest.
    Stage& smooth_source = prescaled_.texture ? prescaled_ : frame_stage_;
    for (Stage* stage : {&frame_stage_, &prescaled_, &smoothed_})
      if (stage->texture)
        SDL_SetTextureScaleMode(stage->texture,
                                smooth && stage == &smooth_source ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    return true;
  }

  // The picture shown last, again (the window was exposed or resized).
  void redraw() {
    if (last_.pixels.empty()) return;
    current_ = last_;
    force_draw_ = true;
    draw();
  }

  // Shows `current_`; true when the window showed something new.
  bool draw() {
    Frame& f = current_;
    if (f.width == 0 || f.height == 0 || f.pixels.size() < size_t(f.width) * f.height) return false;
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    bool same_layout = !force_draw_ && ow == last_ow_ && oh == last_oh_ && f.width == last_.width &&
                       f.height == last_.height && last_.pixels.size() == f.pixels.size();
    // The rows that changed since the last picture.
    int first = 0, last = f.height - 1;
    if (same_layout) {
      size_t w = f.width;
      auto row_same = [&](int y) {
        return std::memcmp(&f.pixels[y * w], &last_.pixels[y * w], w * sizeof(uint32_t)) == 0;
      };
      while (first < f.height && row_same(first)) ++first;
      if (first == f.height) return false;  // nothing new: an idle program costs next to nothing
      while (last > first && row_same(last)) --last;
      // One row more on each side keeps the smoothing at the band's edges as it was.
      first = std::max(0, first - 1);
      last = std::min(f.height - 1, last + 1);
    }
    force_draw_ = false;
    last_ow_ = ow;
    last_oh_ = oh;
    SDL_Rect dest = picture_rect(ow, oh);
    // Sharp scaling: whole multiples of each pixel (nearest), then the small rest to the
    // 4:3 rectangle smoothly, so every pixel keeps the same size and crisp edges.
    int ix = std::max(1, dest.w / f.width), iy = std::max(1, dest.h / f.height);
    if (!make_textures(f.width, f.height, dest, ix, iy)) return false;
    // The software renderer keeps the window's picture between frames, so only the band of
    // changed rows needs drawing again; other renderers draw everything.
    if (!(same_layout && software_)) {
      first = 0;
      last = f.height - 1;
    }
    // The band's rows in a texture (or the window's rectangle) `height` rows high at `y`.
    auto band_in = [&](int x, int y, int width, int height) {
      return SDL_Rect{x, y + first * height / f.height, width, (last + 1) * height / f.height - first * height / f.height};
    };
    SDL_Rect band = band_in(0, 0, f.width, f.height);
    SDL_UpdateTexture(frame_stage_.texture, &band, &f.pixels[size_t(first) * f.width], f.width * int(sizeof(uint32_t)));
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    if (band.h == f.height) SDL_RenderClear(renderer_);
    // Each pass draws the band from the texture before it, the last into the window; a pass
    // whose texture could not be had is left out, so something is always shown.
    const Stage* from = &frame_stage_;
    SDL_Rect from_band = band;
    for (Stage* to : {&prescaled_, &smoothed_}) {
      if (!to->texture || SDL_SetRenderTarget(renderer_, to->texture) != 0) continue;
      SDL_Rect to_band = band_in(0, 0, to->w, to->h);
      SDL_RenderCopy(renderer_, from->texture, &from_band, &to_band);
      from = to;
      from_band = to_band;
    }
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_Rect out = band_in(dest.x, dest.y, dest.w, dest.h);
    SDL_RenderCopy(renderer_, from->texture, &from_band, &out);
    SDL_RenderPresent(renderer_);
    std::swap(last_, current_);  // keeps both buffers for the next frames
    return true;
  }


  Machine& m_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  Stage frame_stage_, prescaled_, smoothed_;
  int last_ow_ = 0, last_oh_ = 0;
  Frame current_, last_;
  bool force_draw_ = true;
  bool software_ = false;
  bool closing_ = false;
  bool pointer_entered_ = false;
  int pointer_x_ = INT_MIN, pointer_y_ = INT_MIN;
  std::array<bool, SDL_NUM_SCANCODES> held_{};
  SDL_AudioDeviceID audio_ = 0;
  Tone tone_;
};

}  // namespace

bool start_window(Machine& m, std::string& error) {
  auto window = std::make_shared<Window>(m);
  if (!window->open(error)) return false;
  m.restart_wall_clock();  // the machine's time starts with the window
  m.on_present = [window] { window->present(); };
  m.on_hold = [window](int status) { window->hold(status); };
  m.on_end = [window] { window->close(); };
  return true;
}

}  // namespace pc
