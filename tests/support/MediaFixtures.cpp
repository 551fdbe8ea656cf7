/*
 * Builds GStreamer pipelines as text and runs each one to completion to produce a media file. The
 * clip and tone writers share one tone source description and one runner, which fills in the
 * output path afterwards, so a description must contain a sink named "out". Both block the caller
 * until the pipeline ends or fails.
 */
#include "tests/support/MediaFixtures.h"

#include <gst/gst.h>

#include <cmath>
#include <string>

namespace mediafixtures {
namespace {

constexpr int kSampleRate = 22050;
constexpr int kSamplesPerBuffer = kSampleRate / 10;

// Runs the pipeline to its end, writing to the file sink named "out"; false on any error.
bool run(const std::string& description, const std::string& path) {
    if (!gst_init_check(nullptr, nullptr, nullptr)) return false;
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    // A parse error can still come with a partly built pipeline, so both are released.
    if (error) {
        g_error_free(error);
        if (pipeline) gst_object_unref(pipeline);
        return false;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_object_set(sink, "location", path.c_str(), nullptr);
    gst_object_unref(sink);
    bool ok = gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    if (ok) {
        GstBus* bus = gst_element_get_bus(pipeline);
        // Waits at most 120 seconds; a timeout gives a null message, which counts as failure.
        GstMessage* message = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND,
                                                         static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
        if (message) gst_message_unref(message);
        gst_object_unref(bus);
    }
    // An element must be back in the NULL state before its last reference goes.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

std::string toneSource(double seconds) {
    // Length is rounded to whole tenths of a second: 0.25 s gives 2.5, so 3 buffers, or 0.3 s.
    const long buffers = std::lround(seconds * kSampleRate / kSamplesPerBuffer);
    return "audiotestsrc wave=sine freq=440 volume=0.3 num-buffers=" + std::to_string(buffers) +
           " samplesperbuffer=" + std::to_string(kSamplesPerBuffer) +
           " ! audio/x-raw,format=S16LE,rate=" + std::to_string(kSampleRate) + ",channels=1";
}

}  // namespace

bool writeClip(const std::string& path, const Clip& clip) {
    const long frames = std::lround(clip.seconds * clip.framesPerSecond);
    std::string pictures = "videotestsrc num-buffers=" + std::to_string(frames);
    if (clip.color < 0) {
        pictures += " pattern=smpte horizontal-speed=4";
    } else {
        // The top byte is opaque alpha: 0x00ff00 becomes 0xff00ff00, written in decimal.
        pictures += " pattern=solid-color foreground-color=" + std::to_string(0xff000000u | static_cast<std::uint32_t>(clip.color));
    }
    pictures += " ! video/x-raw,width=" + std::to_string(clip.width) + ",height=" + std::to_string(clip.height) +
                ",framerate=" + std::to_string(clip.framesPerSecond) + "/1 ! jpegenc quality=60 ! queue";
    // The tone is a second chain, joined to the muxer by the closing "mux."
    const std::string description = pictures + " ! qtmux name=mux ! filesink name=out " + toneSource(clip.seconds) +
                                    " ! queue ! mux.";
    return run(description, path);
}

bool writeTone(const std::string& path, double seconds) {
    return run(toneSource(seconds) + " ! wavenc ! filesink name=out", path);
}

}  // namespace mediafixtures
