/*
 * Builds and frees the renderer's shader programs and caches where their attributes, uniforms and
 * samplers sit. One source table drives creation, linking and deletion, and a second table ties
 * each program to the location set its pass reads. createShaderPrograms() has to succeed before
 * linkShaderPrograms(), which follows the program pointers unchecked and ends with the location
 * lookup. Deletion also resets the locations, so the passes do not keep numbers of a program that
 * is gone.
 */
#include "views/renderer/WQM_PointRenderer.h"

#include "views/renderer/WQM_GLSLProgram.h"

#include <iostream>
#include <vector>

namespace {

// One row of the program table: the renderer member that owns the program, and the names handed to
// WQM_GLSLProgram::create(). The rows carry a member pointer and not an object, so the same table
// serves any renderer.
struct ProgramSources
{
    WQM_GLSLProgram* WQM_PointRenderer::*field;
    const char* vertex;
    const char* geometry;
    const char* fragment;
    const char* name;
};

// Creation and link order.
std::vector<ProgramSources> programSources(bool hideSelection)
{
    return {
        {&WQM_PointRenderer::_programSimplePointsMarkers, "glslProgramSimplePoints_vertex",
         "glslProgramSimplePoints_geometry",
         hideSelection ? "glslProgramSimplePointsMarkers_fragment_hideSelection"
                       : "glslProgramSimplePointsMarkers_fragment",
         "glslProgramSimplePointsMarkers"},
        {&WQM_PointRenderer::_programSingleColor, "glslProgramBasicGL_vertex", "",
         "glslProgramBasicGL_fragment", "glslProgramSingleColor"},
        {&WQM_PointRenderer::_programSimplePoints, "glslProgramBasicGL_vertex",
         "glslProgramBasicGL_geometry", "glslProgramSimplePoints_fragment",
         "glslProgramSimplePoints"},
        {&WQM_PointRenderer::_programSimplePointsDensity, "glslProgramBasicGL_vertex", "",
         "glslProgramSimplePointsDensity_fragment", "glslProgramSimplePointsDensity"},
        {&WQM_PointRenderer::_programSimplePointsDensityOffscreen,
         "glslProgramSimplePointsDensityOffscreen_vertex",
         "glslProgramSimplePointsDensityOffscreen_geometry",
         "glslProgramSimplePointsDensityOffscreen_fragment",
         "glslProgramSimplePointsDensityOffscreen"},
        {&WQM_PointRenderer::_programGradientOffscreen, "glslProgramBasicGL_vertex", "",
         "glslProgramGradientOffscreen_fragment", "glslProgramGradientOffscreen"},
        {&WQM_PointRenderer::_programMeanShiftOffscreen, "glslProgramBasicGL_vertex", "",
         "glslProgramMeanShiftOffscreen_fragment", "glslProgramMeanShiftOffscreen"},
    };
}

} // namespace

// All or nothing: one program without a GL object makes the whole set count as failed, and the
// ones already created are deleted again. On true the programs still have to go through
// linkShaderPrograms().
bool WQM_PointRenderer::createShaderPrograms()
{
    // The loop overwrites the member pointers, so programs of an earlier call must be deleted
    // first or they would leak.
    deleteShaderPrograms();
    bool ready = true;
    for (const ProgramSources& sources : programSources(_hideSelection)) {
        auto* program = new WQM_GLSLProgram;
        program->create(sources.vertex, sources.geometry, sources.fragment, sources.name);
        // Stored before its result is checked, so that deleteShaderPrograms() also finds and frees
        // a program whose creation failed.
        this->*sources.field = program;
        // A program without a GL object is as good as a missing one.
        ready = ready && program->created;
    }
    _programsReady = ready;
    if (!_programsReady) {
        std::cout << "Could not load shader programs for Point Renderer.\n";
        deleteShaderPrograms();
    }
    return _programsReady;
}

// Needs a successful createShaderPrograms(): after a failed one the members are null and link()
// would be called through a null pointer. The lookup comes last because GL assigns locations when
// a program is linked.
void WQM_PointRenderer::linkShaderPrograms()
{
    for (const ProgramSources& sources : programSources(_hideSelection))
        (this->*sources.field)->link();
    lookUpLocations();
}

// Walks the pass table and writes each location into the slot named beside it, so the row with
// "sigma" fills m_densityPass.sigma, which computeDensity() passes to setUniform(). A new input
// needs a slot in PassLocations and a row here; without the row its slot keeps the default.
void WQM_PointRenderer::lookUpLocations()
{
    enum class Kind { Attribute, Uniform, Sampler };
    struct Name
    {
        Kind kind;
        const char* name;
        int PassLocations::*slot;
    };
    // Ties a program to its location set and to the names it is asked for. Holding member pointers
    // and no renderer state, the table can be static and shared between renderers.
    struct Pass
    {
        WQM_GLSLProgram* WQM_PointRenderer::*program;
        PassLocations WQM_PointRenderer::*locations;
        std::vector<Name> names;
    };
    using P = PassLocations;
    // Each pass's names in the order they are looked up (and reported when missing).
    static const Pass passes[] = {
        {&WQM_PointRenderer::_programSimplePointsMarkers,
         &WQM_PointRenderer::m_pointPass,
         {{Kind::Attribute, "position", &P::position},
          {Kind::Attribute, "markerBuffer", &P::markerBuffer},
          {Kind::Attribute, "selectionBuffer", &P::selectionBuffer},
          {Kind::Attribute, "sampleIdBuffer", &P::sampleIdBuffer},
          {Kind::Uniform, "modelViewProjectionMatrix", &P::modelViewProjectionMatrix},
          {Kind::Uniform, "dataParams", &P::dataParams},
          {Kind::Uniform, "visParams", &P::visParams},
          {Kind::Uniform, "colormapParams", &P::colormapParams},
          {Kind::Uniform, "markerRange", &P::markerRange},
          {Kind::Uniform, "screenParams", &P::screenParams},
          {Kind::Sampler, "colormapSampler", &P::colormapSampler},
          {Kind::Sampler, "clusterIdSampler", &P::clusterIdSampler},
          {Kind::Sampler, "activeSampleSampler", &P::activeSampleSampler}}},
        {&WQM_PointRenderer::_programSingleColor,
         &WQM_PointRenderer::m_rectanglePass,
         {{Kind::Attribute, "position", &P::position},
          {Kind::Uniform, "modelViewProjectionMatrix", &P::modelViewProjectionMatrix},
          {Kind::Uniform, "color", &P::color}}},
        {&WQM_PointRenderer::_programSimplePoints,
         &WQM_PointRenderer::m_centrePass,
         {{Kind::Attribute, "position", &P::position},
          {Kind::Uniform, "modelViewProjectionMatrix", &P::modelViewProjectionMatrix},
          {Kind::Uniform, "visParams", &P::visParams}}},
        {&WQM_PointRenderer::_programSimplePointsDensityOffscreen,
         &WQM_PointRenderer::m_densityPass,
         {{Kind::Attribute, "position", &P::position},
          {Kind::Attribute, "sampleIdBuffer", &P::sampleIdBuffer},
          {Kind::Uniform, "modelViewProjectionMatrix", &P::modelViewProjectionMatrix},
          {Kind::Uniform, "sigma", &P::sigma},
          {Kind::Sampler, "gaussSampler", &P::gaussSampler},
          {Kind::Sampler, "activeSampleSampler", &P::activeSampleSampler}}},
        {&WQM_PointRenderer::_programGradientOffscreen,
         &WQM_PointRenderer::m_gradientPass,
         {{Kind::Uniform, "modelViewProjectionMatrix", &P::modelViewProjectionMatrix},
          {Kind::Uniform, "renderParams", &P::renderParams},
          {Kind::Sampler, "pdfSampler", &P::pdfSampler},
          {Kind::Attribute, "position", &P::position}}},
        {&WQM_PointRenderer::_programMeanShiftOffscreen,
         &WQM_PointRenderer::m_meanShiftPass,
         {{Kind::Uniform, "modelViewProjectionMatrix", &P::modelViewProjectionMatrix},
          {Kind::Uniform, "renderParams", &P::renderParams},
          {Kind::Sampler, "gradientSampler", &P::gradientSampler},
          {Kind::Attribute, "position", &P::position}}},
        {&WQM_PointRenderer::_programSimplePointsDensity,
         &WQM_PointRenderer::m_landscapePass,
         {{Kind::Uniform, "modelViewProjectionMatrix", &P::modelViewProjectionMatrix},
          {Kind::Uniform, "renderParams", &P::renderParams},
          {Kind::Uniform, "advancedParams", &P::advancedParams},
          {Kind::Sampler, "colormapSampler", &P::colormapSampler},
          {Kind::Sampler, "pdfSampler", &P::pdfSampler},
          {Kind::Sampler, "msSampler", &P::msSampler},
          {Kind::Attribute, "position", &P::position}}},
    };

    // Reset first, because a program that failed to link is skipped below and its pass would
    // otherwise keep the numbers of an earlier one.
    forgetLocations();
    for (const Pass& pass : passes) {
        WQM_GLSLProgram* program = this->*pass.program;
        // A program that did not link has no names, and its passes draw nothing.
        if (!program || !program->linked)
            continue;
        PassLocations& locations = this->*pass.locations;
        for (const Name& name : pass.names) {
            switch (name.kind) {
            case Kind::Attribute:
                locations.*name.slot = program->attribLocation(name.name);
                break;
            case Kind::Uniform:
                locations.*name.slot = program->uniformLocation(name.name);
                break;
            case Kind::Sampler:
                locations.*name.slot = program->samplerLocation(name.name);
                break;
            }
        }
    }
}

// Puts the location sets back to their defaults. A new pass has to join this list, or its old
// locations would outlive the program they came from.
void WQM_PointRenderer::forgetLocations()
{
    for (PassLocations* pass : {&m_pointPass, &m_rectanglePass, &m_centrePass, &m_densityPass,
                                &m_gradientPass, &m_meanShiftPass, &m_landscapePass})
        *pass = PassLocations();
}

void WQM_PointRenderer::deleteShaderPrograms()
{
    forgetLocations();
    // The argument only switches a fragment shader name, and deletion uses just the member
    // pointers, so false reaches the same programs as true.
    for (const ProgramSources& sources : programSources(false)) {
        // A reference to the member itself, so that the null assigned below lands in the renderer.
        // A second call then skips it, and usable() turns its pass off.
        WQM_GLSLProgram*& program = this->*sources.field;
        if (!program)
            continue;
        program->release();
        delete program;
        program = nullptr;
    }
    _programsReady = false;
}
