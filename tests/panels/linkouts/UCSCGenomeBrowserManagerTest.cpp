/*
 * Covers how a selection of cells becomes a genome browser URL. The fixture loads files with label
 * categories, collectSelectionLabels gathers the labels and file indices of the chosen points, and
 * geneUrl turns them into track parameters followed by the gene's position. A URL that grows too
 * long falls back to the reduced one, and then to the position alone. Labels stay until clear(),
 * and settings outlive a single call, so the tests that change settings remove them again.
 */
#include "panels/linkouts/UCSCGenomeBrowserManager.h"

#include "DerivedDataFixture.h"
#include "UrlRecorder.h"
#include "data/settings/GenomeBrowserSettings.h"
#include "data/settings/UI_Settings.h"
#include "panels/linkouts/GenomeTrackClusterSets.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Per cell: class, subclass, RNA cluster, DNAm cluster, ATAC cluster.
using CellLabels = std::vector<QString>;

// Start of the expected URLs that name tracks. The last fallback has hideTracks=0 instead of 1, so
// its test spells out the whole URL.
const QString kBase = "https://genome.ucsc.edu/cgi-bin/hgTracks?hgS_doOtherUser=submit"
                      "&hgS_otherUserName=veltrano&hgS_otherUserSessionName=cross_species_cortex"
                      "&hideTracks=1&knownGene=full&hgt.labelWidth=30";

// Three species files of `cells[f].size()` cells with the comparison's leading categories, and
// the gene GAD1 at a position.
class UCSCGenomeBrowserManagerTest : public derivedfixture::DataManagerTest
{
protected:
    // Gives every cell two values of 1 and names only the first dimension, which the gene lookup
    // uses. categoryCount takes a leading part of the list and must not exceed its 6 names: 3
    // loads the placeholder, class and subclass.
    void load(const std::vector<std::vector<CellLabels>>& cells, size_t categoryCount = 6)
    {
        std::vector<derivedfixture::FileSpec> files;
        for (size_t f = 0; f < cells.size(); ++f)
            files.push_back({QString("species%1").arg(f),
                             derivedfixture::Matrix(cells[f].size(), std::vector<float>(2, 1.0f))});
        WQM_DataManager* manager = derivedfixture::loadFiles(files);
        manager->mergedHeader->dimensions()[0].longName = "GAD1";
        manager->mergedHeader->dimensions()[0].annotation = "chr2:171,000-172,000";
        const char* names[] = {"<Select Meta-Data>", "class",        "subclass",
                               "RNA_cluster",        "DNAm_cluster", "ATAC_cluster"};
        // Category k > 0 holds label k - 1 of every cell.
        const size_t labelOfCategory[] = {0, 0, 1, 2, 3, 4};
        manager->metaData.resize(categoryCount);
        for (size_t k = 0; k < categoryCount; ++k) {
            manager->metaData[k].name = names[k];
            // The placeholder category keeps its name but gets no values.
            if (k == 0)
                continue;
            // Values are indexed by file, then by cell. With the human cells as file 0, category 3
            // reads label 2, so values[0][0] is "Astro L1-6 FGFR3".
            manager->metaData[k].values.resize(cells.size());
            for (size_t f = 0; f < cells.size(); ++f)
                for (const CellLabels& cell : cells[f])
                    manager->metaData[k].values[f].push_back(
                        MetaDataValue{cell[labelOfCategory[k]], "#000000", 0});
        }
    }

    static std::vector<PointRef> allOf(int16_t file, uint64_t rows)
    {
        return derivedfixture::pointsOfFile(file, rows);
    }

    // A new one for each test, as the fixture is constructed anew, so no labels carry over. Inside
    // load() the name is hidden by a local pointer to the data manager.
    UCSCGenomeBrowserManager manager;
};

// Marmoset cells of the example: subclasses Vip and Peri, the RNA cluster Inh VIP CIT (and one
// without a track of its own).
const std::vector<CellLabels> kMarmosetCells = {
    {"GABAergic", "Vip", "Inh VIP CIT", "", ""},
    {"Non-neuronal", "Peri", "unknown cluster", "", ""},
};
// An empty label means the cell has no cluster of that kind and must add no parameter. The dot in
// "Astro.1" turns into an underscore in the expected URL.
const std::vector<CellLabels> kHumanCells = {
    {"Non-neuronal", "Astro", "Astro L1-6 FGFR3", "Astro_L1-6_FGFR3_RNF219-AS1", "Astro.1"},
    {"GABAergic", "Vip", "Inh L1-2 VIP", "Inh_L1-3_VIP_CCDC184", ""},
};
// RNA clusters of the mouse go through a table, so a track can differ from its label: "L5 IT_2" is
// expected as Mouse_RNA_L5_IT_S100b_2.
const std::vector<CellLabels> kMouseCells = {
    {"Glutamatergic", "L5 IT", "L2/3 IT_1", "L5 IT Rspo1_1", ""},
    {"Glutamatergic", "L6 CT", "L5 IT_2", "", ""},
};

// Pins the table sizes so that a lost or merged entry is noticed. Where one label can have several
// tracks, size() counts labels and names() counts tracks: the mouse ATAC subclasses have 10 labels
// but 13 tracks.
TEST(GenomeTrackClusterSetsTest, HoldTheTracksOfEveryModality)
{
    const GenomeTrackClusterSets& t = genomeTrackClusterSets();
    auto names = [](const GenomeTrackClusterSets::NameSetMap& map) {
        size_t count = 0;
        for (const auto& entry : map)
            count += entry.second.size();
        return count;
    };
    EXPECT_EQ(t.marmosetRnaClusterNames.size(), 54u);
    EXPECT_EQ(t.marmosetAtacSubclassNames.size(), 20u);
    EXPECT_EQ(names(t.marmosetMethylClassTracks), 3u);
    EXPECT_EQ(t.marmosetMethylSubclassTracks.size(), 6u);
    EXPECT_EQ(t.humanMethylClassTracks.size(), 1u);
    EXPECT_EQ(t.humanMethylSubclassTracks.size(), 4u);
    EXPECT_EQ(t.humanMethylClusterNames.size(), 31u);
    EXPECT_EQ(t.mouseRnaClusterTracks.size(), 97u);
    EXPECT_EQ(t.mouseAtacSubclassTracks.size(), 10u);
    EXPECT_EQ(names(t.mouseAtacSubclassTracks), 13u);
    EXPECT_EQ(t.mouseAtacClusterTracks.size(), 3u);
    EXPECT_EQ(names(t.mouseMethylClusterTracks), 4u);
    EXPECT_EQ(t.mouseMethylSubclassTracks.size(), 16u);
    EXPECT_EQ(names(t.mouseMethylSubclassTracks), 41u);
    EXPECT_EQ(names(t.mouseMethylClassTracks), 1u);
    EXPECT_EQ(t.mouseRnaClusterTracks.at("Vip Sncg"), "Mouse_RNA_Vip Sncg");
    // This track name cannot be formed from its label by replacing characters, which is why the
    // tables have to list such pairs.
    EXPECT_EQ(t.mouseRnaClusterTracks.at("L4/5 IT_2"), "Mouse_RNA_Rspo_2");
    EXPECT_EQ(t.mouseRnaClusterTracks.at("L5 PT_4"), "Mouse_RNA_L5_ET_4");
    EXPECT_EQ(t.mouseAtacSubclassTracks.at("L5 IT").size(), 3u);
    EXPECT_EQ(t.humanMethylSubclassTracks.at("Vip"), "Inh_CGE_VIP_CGN");
}

TEST(JoinTrackListTest, MakesOneParameterPerName)
{
    // The prefix goes before each name, "/" becomes "-" and a space becomes "_", so "L2/3 IT" ends
    // up as L2-3_IT.
    EXPECT_EQ(joinTrackList({"L2/3 IT", "Vip"}, "Marmoset_ATAC_"),
              "&Marmoset_ATAC_L2-3_IT=full&Marmoset_ATAC_Vip=full");
    // A null prefix adds nothing; the suffix goes between the name and "=full".
    EXPECT_EQ(joinTrackList({"Lamp5", "Mouse_RNA_L5 IT_S100b_2"}, nullptr, "_CHN"),
              "&Lamp5_CHN=full&Mouse_RNA_L5_IT_S100b_2_CHN=full");
    EXPECT_EQ(joinTrackList({}, "Human_ATAC_"), "");
    // Reserved characters are percent-encoded, so "a&b=c#d" remains one parameter name instead of
    // splitting the query.
    EXPECT_EQ(joinTrackList({"a&b=c#d"}), "&a%26b%3Dc%23d=full");
}

TEST_F(UCSCGenomeBrowserManagerTest, BuildsTheSessionUrlOfASelection)
{
    // The order matters: the expected tracks go with the file index, 0 for human, 1 for marmoset
    // and 2 for mouse.
    load({kHumanCells, kMarmosetCells, kMouseCells});
    const struct
    {
        const char* name;
        int file;
        const char* gene;
        QString tracks; // between the base and the position
        QString position;
    } cases[] = {
        {"marmoset", 1, "GAD1",
         "&Marmoset_RNA_Inh_VIP_CIT=full"
         "&Marmoset_ATAC_GABAergic=full&Marmoset_ATAC_Non-neuronal=full"
         "&Marmoset_ATAC_Peri=full&Marmoset_ATAC_Vip=full"
         "&Marmoset_CGN_NonN_MGC=full&Marmoset_CGN_NonN_Mix=full&Marmoset_CGN_NonN_ODC=full"
         "&Marmoset_CGN_Inh_CGE_VIP=full"
         "&Marmoset_CHN_NonN_MGC=full&Marmoset_CHN_NonN_Mix=full&Marmoset_CHN_NonN_ODC=full"
         "&Marmoset_CHN_Inh_CGE_VIP=full",
         "chr2:171,000-172,000"},
        {"human", 0, "GAD1",
         "&Astro=full&Vip=full&Astro_L1-6_FGFR3=full&Inh_L1-2_VIP=full"
         "&Human_ATAC_GABAergic=full&Human_ATAC_Non-neuronal=full"
         "&Human_ATAC_Astro=full&Human_ATAC_Vip=full&Human_ATAC_Astro_1=full"
         "&NonN_MGC-NonN-Mix_CGN=full&Inh_CGE_VIP_CGN_CGN=full"
         "&Astro_L1-6_FGFR3_RNF219-AS1_CGN=full&Inh_L1-3_VIP_CCDC184_CGN=full"
         "&NonN_MGC-NonN-Mix_CHN=full&Inh_CGE_VIP_CGN_CHN=full"
         "&Astro_L1-6_FGFR3_RNF219-AS1_CHN=full&Inh_L1-3_VIP_CCDC184_CHN=full",
         "chr2:171,000-172,000"},
        // A gene that differs only in case has no position.
        {"mouse", 2, "gad1",
         "&Mouse_RNA_L2_3_IT_1=full&Mouse_RNA_L5_IT_S100b_2=full"
         "&Mouse_ATAC_L5_IT_Rspo1_1=full"
         "&Mouse_CGN_L5-IT-Deptor=full&Mouse_CGN_L6-CT-Foxp2=full"
         "&Mouse_CGN_L6-CT-Foxp2_Foxp2-Glra2=full&Mouse_CGN_L6-CT-Foxp2_Foxp2-Kcnh5=full"
         "&Mouse_CGN_L6-CT-Foxp2_Foxp2-Wscd1=full&Mouse_CGN_L6-CT-Foxp2_Hcrtr2=full"
         "&Mouse_CGN_L6-CT-Foxp2_Spon1=full"
         "&Mouse_CGN_L4-IT-Rorb=full&Mouse_CGN_L4-IT-Rorb_Rorb-Cpne4=full"
         "&Mouse_CGN_L4-IT-Rorb_Rorb-Ryr3=full&Mouse_CGN_L4-IT-Rorb_Rorb-Tenm2=full"
         "&Mouse_CHN_L5-IT-Deptor=full&Mouse_CHN_L6-CT-Foxp2=full"
         "&Mouse_CHN_L6-CT-Foxp2_Foxp2-Glra2=full&Mouse_CHN_L6-CT-Foxp2_Foxp2-Kcnh5=full"
         "&Mouse_CHN_L6-CT-Foxp2_Foxp2-Wscd1=full&Mouse_CHN_L6-CT-Foxp2_Hcrtr2=full"
         "&Mouse_CHN_L6-CT-Foxp2_Spon1=full"
         "&Mouse_CHN_L4-IT-Rorb=full&Mouse_CHN_L4-IT-Rorb_Rorb-Cpne4=full"
         "&Mouse_CHN_L4-IT-Rorb_Rorb-Ryr3=full&Mouse_CHN_L4-IT-Rorb_Rorb-Tenm2=full",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager.clear();
        manager.collectSelectionLabels(allOf(int16_t(c.file), 2));
        EXPECT_EQ(manager.files(), std::set<int>{c.file});
        // Comparing the whole text also fixes the parameter order. Labels come out sorted, not in
        // cell order: the marmoset's Peri track precedes Vip although the Vip cell is first.
        EXPECT_EQ(manager.geneUrl(c.gene),
                  kBase + c.tracks + "&position=" + c.position + "&ignoreCookie=1");
    }

    // Reduced: the mouse keeps none of its tracks, the marmoset loses its RNA cluster.
    EXPECT_EQ(manager.reducedSessionUrl("GAD1"),
              kBase + "&position=chr2:171,000-172,000&ignoreCookie=1");
    manager.clear();
    manager.collectSelectionLabels(allOf(1, 2));
    // Derived from the full marmoset case, so the class, subclass and methylation tracks are
    // checked to survive unchanged.
    EXPECT_EQ(manager.reducedSessionUrl("GAD1"),
              kBase + QString(cases[0].tracks).remove("&Marmoset_RNA_Inh_VIP_CIT=full") +
                  "&position=chr2:171,000-172,000&ignoreCookie=1");

    // Collections accumulate until cleared; nothing collected gives no tracks.
    manager.collectSelectionLabels(allOf(2, 2));
    EXPECT_EQ(manager.files(), (std::set<int>{1, 2}));
    EXPECT_EQ(manager.subclassLabels(),
              (UCSCGenomeBrowserManager::LabelSet{"L5 IT", "L6 CT", "Peri", "Vip"}));
    manager.clear();
    EXPECT_EQ(manager.geneUrl("GAD1"), kBase + "&position=chr2:171,000-172,000&ignoreCookie=1");
}

TEST_F(UCSCGenomeBrowserManagerTest, EveryValueIsEncodedAndParsesBackIntact)
{
    // Holds characters that would break a query if left raw: "&" and "=" separate parameters, "#"
    // starts a fragment, and the space and "ü" need encoding.
    const QString unsafe = "L2/3 IT & Vip#1=a ü";
    load({{{"GABAergic", unsafe, "rna", "", ""}}});
    settingsInstance()->setValue("genomeBrowserSessionName", "my session&x=1");
    settingsInstance()->setValue("genomeBrowserSessionOwner", "ö wner");
    manager.collectSelectionLabels(allOf(0, 1));
    const QString text = manager.geneUrl("GAD1");
    // Removed before the assertions, because a failing ASSERT returns at once and would leave the
    // changed settings to later tests.
    settingsInstance()->remove("genomeBrowserSessionName");
    settingsInstance()->remove("genomeBrowserSessionOwner");

    // Strict mode does not repair malformed text, so a character left unencoded can show up as an
    // invalid URL.
    const QUrl url(text, QUrl::StrictMode);
    ASSERT_TRUE(url.isValid()) << text.toStdString();
    EXPECT_EQ(url.host(), "genome.ucsc.edu");
    EXPECT_FALSE(url.hasFragment());
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("hgS_otherUserSessionName", QUrl::FullyDecoded),
              "my session&x=1");
    EXPECT_EQ(query.queryItemValue("hgS_otherUserName", QUrl::FullyDecoded), "ö wner");
    EXPECT_EQ(query.queryItemValue("position", QUrl::FullyDecoded), "chr2:171,000-172,000");
    EXPECT_EQ(query.queryItemValue("ignoreCookie"), "1");
    // The subclass track: spaces and "/" replaced as for any name, the rest intact.
    const QString track = "L2-3_IT_&_Vip#1=a_ü";
    // The same subclass gives two tracks, one under its bare name and one with the ATAC prefix.
    EXPECT_EQ(query.queryItemValue(track, QUrl::FullyDecoded), "full");
    EXPECT_EQ(query.queryItemValue("Human_ATAC_" + track, QUrl::FullyDecoded), "full");
    // An unencoded "&x=1" in the session name would have become a parameter of its own.
    EXPECT_FALSE(query.hasQueryItem("x"));
}

TEST_F(UCSCGenomeBrowserManagerTest, LongSelectionsFallBackToFewerTracks)
{
    // Many RNA clusters: the full URL is too long, the reduced one (subclasses) fits.
    std::vector<CellLabels> cells;
    // The 400 distinct cluster names alone would add about 14,700 characters, while the subclasses
    // are just Sst0, Sst1, Sst2 and Vip.
    for (int i = 0; i < 400; ++i)
        cells.push_back({"GABAergic", i < 3 ? QString("Sst%1").arg(i) : QString("Vip"),
                         QString("Inh L1-2 SST cluster number %1").arg(i), "", ""});
    load({cells});
    manager.collectSelectionLabels(allOf(0, cells.size()));
    const QString url = manager.geneUrl("GAD1");
    EXPECT_LT(url.size(), UCSCGenomeBrowserManager::kMaximumUrlLength);
    EXPECT_EQ(url, manager.reducedSessionUrl("GAD1"));
    EXPECT_TRUE(url.contains("&Human_ATAC_Sst2=full"));
    // Searched with an underscore because spaces in a track name are replaced; the space form
    // would be absent in any case.
    EXPECT_FALSE(url.contains("cluster_number"));

    // Many subclasses as well: only the position is left, with every track shown.
    cells.clear();
    // Distinct subclasses make the reduced URL too long as well, since that one keeps the subclass
    // tracks.
    for (int i = 0; i < 400; ++i)
        cells.push_back({"GABAergic", QString("Subclass with a long name %1").arg(i), "", "", ""});
    load({cells});
    // Loading new data does not replace the labels already collected, so they are dropped here.
    manager.clear();
    manager.collectSelectionLabels(allOf(0, cells.size()));
    EXPECT_EQ(manager.geneUrl("GAD1"),
              "https://genome.ucsc.edu/cgi-bin/hgTracks?hgS_doOtherUser=submit"
              "&hgS_otherUserName=veltrano&hgS_otherUserSessionName=cross_species_cortex"
              "&hideTracks=0&knownGene=full&hgt.labelWidth=30"
              "&position=chr2:171,000-172,000&ignoreCookie=1");
}

TEST_F(UCSCGenomeBrowserManagerTest, MissingCategoriesAndAddressesAreHandled)
{
    // Only class and subclass exist: clusters are not read.
    load({kHumanCells}, 3);
    manager.collectSelectionLabels(allOf(0, 2));
    // Row 99 is past the two loaded cells and file 5 was not loaded. Neither adds a label, yet
    // file 5 is still recorded among the files.
    manager.collectSelectionLabels({PointRef{0, 99}, PointRef{5, 0}});
    EXPECT_EQ(manager.classLabels(),
              (UCSCGenomeBrowserManager::LabelSet{"GABAergic", "Non-neuronal"}));
    EXPECT_TRUE(manager.rnaClusterLabels()[0].empty());
    EXPECT_EQ(manager.files(), (std::set<int>{0, 5}));

    // The address setting is a host, never a path or query of its own.
    settingsInstance()->setValue("genomeBrowserAddress", "browser.example.org:8443");
    // A host with a port is used as it stands, with the fixed path and query after it.
    EXPECT_TRUE(manager.geneUrl("GAD1").startsWith(
        "https://browser.example.org:8443/cgi-bin/hgTracks?hgS_doOtherUser=submit&"));
    settingsInstance()->setValue("genomeBrowserAddress", "evil.example/x?hgS_otherUserName=me#");
    ::testing::internal::CaptureStdout();
    const QString url = manager.geneUrl("GAD1");
    ::testing::internal::GetCapturedStdout();
    // A setting that carries a path, query or fragment is not used in part: the default host takes
    // its place.
    EXPECT_TRUE(url.startsWith("https://genome.ucsc.edu/cgi-bin/hgTracks?")) << url.toStdString();
    settingsInstance()->remove("genomeBrowserAddress");
    EXPECT_EQ(genomeBrowserAddress(), kDefaultGenomeBrowserAddress);
}

TEST_F(UCSCGenomeBrowserManagerTest, OpensTheUrlThroughTheDesktopsHandler)
{
    load({kHumanCells, kMarmosetCells, kMouseCells});
    manager.collectSelectionLabels(allOf(1, 2));
    // Has to exist before openGene so that the opened URL is recorded here.
    UrlRecorder links;
    ASSERT_TRUE(manager.openGene("GAD1"));
    ASSERT_EQ(links.opened().size(), 1);
    // The fully encoded form must equal geneUrl's text, which shows that passing through QUrl
    // neither decodes nor encodes anything twice.
    EXPECT_EQ(links.opened()[0].toString(QUrl::FullyEncoded), manager.geneUrl("GAD1"));
}

} // namespace
