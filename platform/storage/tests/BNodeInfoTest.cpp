// Tests of BNodeInfo: the file type in "BEOS:TYPE" with its NUL and MIME string type.
#include "BNodeInfo.h"
#include "BNode.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using storage_testing::readValue;
using storage_testing::TemporaryVolume;
using storage_testing::writeFile;

class BNodeInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = volume.path("message");
        ASSERT_TRUE(writeFile(path));
    }

    TemporaryVolume volume;
    std::string path;
};

TEST_F(BNodeInfoTest, SetTypeStoresTheMimeStringWithItsNul) {
    BNode node(path.c_str());
    BNodeInfo info(&node);
    ASSERT_EQ(info.InitCheck(), B_OK);
    ASSERT_EQ(info.SetType("message/rfc822"), B_OK);
    attr_info attribute;
    ASSERT_EQ(node.GetAttrInfo("BEOS:TYPE", &attribute), B_OK);
    EXPECT_EQ(attribute.type, static_cast<uint32>(B_MIME_STRING_TYPE));
    EXPECT_EQ(readValue(node, "BEOS:TYPE"), std::string("message/rfc822\0", 15));
    char type[B_MIME_TYPE_LENGTH];
    ASSERT_EQ(BNodeInfo(&node).GetType(type), B_OK);
    EXPECT_STREQ(type, "message/rfc822");
}

TEST_F(BNodeInfoTest, MissingTooLongAndRemovedTypes) {
    BNode node(path.c_str());
    BNodeInfo info(&node);
    char type[B_MIME_TYPE_LENGTH];
    EXPECT_EQ(info.GetType(type), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(info.SetType(std::string(B_MIME_TYPE_LENGTH, 'x').c_str()), B_BAD_VALUE);
    std::string longest(B_MIME_TYPE_LENGTH - 1, 'y');
    ASSERT_EQ(info.SetType(longest.c_str()), B_OK);
    ASSERT_EQ(info.GetType(type), B_OK);
    EXPECT_EQ(std::string(type), longest);
    ASSERT_EQ(info.SetType(nullptr), B_OK);
    EXPECT_EQ(info.GetType(type), B_ENTRY_NOT_FOUND);
}

TEST_F(BNodeInfoTest, TypeWrittenWithoutNulOrTooLongIsCut) {
    BNode node(path.c_str());
    ASSERT_EQ(node.WriteAttr("BEOS:TYPE", B_MIME_STRING_TYPE, 0, "text/plain", 10), 10);
    char type[B_MIME_TYPE_LENGTH];
    ASSERT_EQ(BNodeInfo(&node).GetType(type), B_OK);
    EXPECT_STREQ(type, "text/plain");
    std::string huge(1000, 'z');
    ASSERT_EQ(node.WriteAttr("BEOS:TYPE", B_MIME_STRING_TYPE, 0, huge.c_str(), huge.size()), 1000);
    ASSERT_EQ(BNodeInfo(&node).GetType(type), B_OK);
    EXPECT_EQ(std::string(type), std::string(B_MIME_TYPE_LENGTH - 1, 'z'));
}

TEST_F(BNodeInfoTest, NeedsAnInitialisedNode) {
    EXPECT_EQ(BNodeInfo().InitCheck(), B_NO_INIT);
    EXPECT_EQ(BNodeInfo(nullptr).InitCheck(), B_BAD_VALUE);
    BNode unset;
    BNodeInfo info(&unset);
    EXPECT_EQ(info.InitCheck(), B_NO_INIT);
    EXPECT_EQ(info.SetType("text/plain"), B_NO_INIT);
}

} // namespace
