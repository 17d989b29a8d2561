#pragma once

#include <cstdint>
#include <vector>

struct AVTXContext;

namespace sonvale::effects {

// How noise-like a stretch of audio is: the flatness (geometric over arithmetic mean) of its power
// spectrum between 150 Hz and 6 kHz, where voices and instruments have their partials and room noise
// and hiss spread evenly. About 0.56 for white noise, 0.3 for pink, a few hundredths for a voice or
// a chord, nothing for a pure tone. One thread at a time.
class SpectralFlatness final {
public:
    // For stretches of at least `frames` frames, of which it reads the first power of two.
    SpectralFlatness(int sampleRate, int channels, std::int64_t frames);
    ~SpectralFlatness();
    SpectralFlatness(const SpectralFlatness&) = delete;
    SpectralFlatness& operator=(const SpectralFlatness&) = delete;

    // Of the interleaved frames, the channels mixed; 0 for digital silence.
    double of(const std::vector<double>& frames);

private:
    int channels_;
    std::size_t size_;       // frames transformed
    std::size_t firstBin_;
    std::size_t lastBin_;    // inclusive
    AVTXContext* transform_ = nullptr;
    void (*run_)(AVTXContext*, void*, void*, std::ptrdiff_t) = nullptr;
    std::vector<double> window_;
    std::vector<double> mixed_;
    std::vector<double> spectrum_; // complex bins, re and im side by side
};

} // namespace sonvale::effects
