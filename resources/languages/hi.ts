<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="hi_IN">
<context>
    <name>LoadingBox</name>
    <message>
        <source>Cancel</source>
        <translation>रद्द करें</translation>
    </message>
    <message>
        <source>Checking for updatable version</source>
        <translation>अपडेट की जाँच की जा रही है...</translation>
    </message>
    <message>
        <source>Checking for updates</source>
        <translation>अपडेट की जाँच की जा रही है</translation>
    </message>
</context>
<context>
    <name>ProgressBox</name>
    <message>
        <source>Cancel</source>
        <translation>रद्द करें</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>डाउनलोड हो रहा है...</translation>
    </message>
    <message>
        <source>Time left </source>
        <translation>शेष समय</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Already the latest version</source>
        <translation>आप पहले से ही नवीनतम संस्करण का उपयोग कर रहे हैं</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>जारी रखें</translation>
    </message>
    <message>
        <source>Current version</source>
        <translation>वर्तमान संस्करण</translation>
    </message>
    <message>
        <source>Download Complete!</source>
        <translation>डाउनलोड पूरा हुआ!</translation>
    </message>
    <message>
        <source>Download failed!</source>
        <translation>डाउनलोड विफल रहा!</translation>
    </message>
    <message>
        <source>The update package could not be verified.</source>
        <translation>अपडेट पैकेज सत्यापित नहीं किया जा सका।</translation>
    </message>
    <message>
        <source>There is not enough free disk space.</source>
        <translation>डिस्क पर पर्याप्त खाली जगह नहीं है।</translation>
    </message>
    <message>
        <source>Another update of this product is already running.</source>
        <translation>इस उत्पाद का एक और अपडेट पहले से चल रहा है।</translation>
    </message>
    <message>
        <source>The update cannot be kept safely in %1: another user owns it or can change it.</source>
        <translation>अपडेट को %1 में सुरक्षित रूप से नहीं रखा जा सकता: यह किसी अन्य उपयोगकर्ता का है या कोई अन्य उपयोगकर्ता इसे बदल सकता है।</translation>
    </message>
    <message>
        <source>The installer could not be started.</source>
        <translation>इंस्टॉलर शुरू नहीं किया जा सका।</translation>
    </message>
    <message>
        <source>The update server did not describe the update completely.</source>
        <translation>अपडेट सर्वर ने अपडेट का पूरा विवरण नहीं दिया।</translation>
    </message>
    <message>
        <source>Installation requires a restart of the program, do you want to continue?</source>
        <translation>इंस्टॉलेशन के लिए प्रोग्राम को फिर से शुरू करना आवश्यक है। क्या आप जारी रखना चाहते हैं?</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>बाद में</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ठीक है</translation>
    </message>
    <message>
        <source>Please make sure your network connection is working and try again.</source>
        <translation>कृपया जाँच लें कि आपका नेटवर्क कनेक्शन काम कर रहा है, फिर दोबारा प्रयास करें।</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>बाहर निकलें</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>पुनः प्रयास करें</translation>
    </message>
    <message>
        <source>Update check failed!</source>
        <translation>अपडेट की जाँच विफल रही!</translation>
    </message>
</context>
<context>
    <name>TrayWidget</name>
    <message>
        <source>Home</source>
        <translation>होम</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>बाहर निकलें</translation>
    </message>
</context>
<context>
    <name>UpdateInfoBox</name>
    <message>
        <source>A new version is available.</source>
        <translation>एक नया संस्करण उपलब्ध है।</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>बंद करें</translation>
    </message>
    <message>
        <source>Release notes</source>
        <translation>रिलीज़ नोट्स</translation>
    </message>
    <message>
        <source>Released Date</source>
        <translation>रिलीज़ की तारीख</translation>
    </message>
    <message>
        <source>Software updata</source>
        <translation>सॉफ़्टवेयर अपडेट</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>अपडेट करें</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>संस्करण</translation>
    </message>
</context>
<context>
    <name>VersionUpdate</name>
    <message>
        <source>%1 minutes</source>
        <translation>%1 मिनट</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation>%1 सेकंड</translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation>1 मिनट</translation>
    </message>
    <message>
        <source>1 second</source>
        <translation>1 सेकंड</translation>
    </message>
    <message>
        <source>about %1 hours</source>
        <translation>लगभग %1 घंटे</translation>
    </message>
    <message>
        <source>about one hour</source>
        <translation>लगभग एक घंटा</translation>
    </message>
</context>
</TS>
