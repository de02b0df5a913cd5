<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>LoadingBox</name>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Checking for updatable version</source>
        <translation>업데이트를 확인하는 중...</translation>
    </message>
    <message>
        <source>Checking for updates</source>
        <translation>업데이트 확인 중</translation>
    </message>
</context>
<context>
    <name>ProgressBox</name>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>다운로드 중...</translation>
    </message>
    <message>
        <source>Time left </source>
        <translation>남은 시간</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Already the latest version</source>
        <translation>이미 최신 버전을 사용하고 있습니다</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>계속</translation>
    </message>
    <message>
        <source>Current version</source>
        <translation>현재 버전</translation>
    </message>
    <message>
        <source>Download Complete!</source>
        <translation>다운로드가 완료되었습니다!</translation>
    </message>
    <message>
        <source>Download failed!</source>
        <translation>다운로드에 실패했습니다!</translation>
    </message>
    <message>
        <source>The update package could not be verified.</source>
        <translation>업데이트 패키지를 확인할 수 없습니다.</translation>
    </message>
    <message>
        <source>There is not enough free disk space.</source>
        <translation>디스크 여유 공간이 부족합니다.</translation>
    </message>
    <message>
        <source>Another update of this product is already running.</source>
        <translation>이 제품의 다른 업데이트가 이미 진행 중입니다.</translation>
    </message>
    <message>
        <source>The update cannot be kept safely in %1: another user owns it or can change it.</source>
        <translation>%1에 업데이트를 안전하게 보관할 수 없습니다. 다른 사용자의 소유이거나 다른 사용자가 변경할 수 있습니다.</translation>
    </message>
    <message>
        <source>The installer could not be started.</source>
        <translation>설치 프로그램을 시작할 수 없습니다.</translation>
    </message>
    <message>
        <source>The update server did not describe the update completely.</source>
        <translation>업데이트 서버가 업데이트 정보를 완전히 제공하지 않았습니다.</translation>
    </message>
    <message>
        <source>Installation requires a restart of the program, do you want to continue?</source>
        <translation>설치하려면 프로그램을 다시 시작해야 합니다. 계속하시겠습니까?</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>나중에</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>확인</translation>
    </message>
    <message>
        <source>Please make sure your network connection is working and try again.</source>
        <translation>네트워크 연결이 정상인지 확인한 후 다시 시도하세요.</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>종료</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>다시 시도</translation>
    </message>
    <message>
        <source>Update check failed!</source>
        <translation>업데이트 확인에 실패했습니다!</translation>
    </message>
</context>
<context>
    <name>TrayWidget</name>
    <message>
        <source>Home</source>
        <translation>홈</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>종료</translation>
    </message>
</context>
<context>
    <name>UpdateInfoBox</name>
    <message>
        <source>A new version is available.</source>
        <translation>새 버전을 사용할 수 있습니다.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>닫기</translation>
    </message>
    <message>
        <source>Release notes</source>
        <translation>릴리스 노트</translation>
    </message>
    <message>
        <source>Released Date</source>
        <translation>출시일</translation>
    </message>
    <message>
        <source>Software updata</source>
        <translation>소프트웨어 업데이트</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>업데이트</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>버전</translation>
    </message>
</context>
<context>
    <name>VersionUpdate</name>
    <message>
        <source>%1 minutes</source>
        <translation>%1분</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation>%1초</translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation>1분</translation>
    </message>
    <message>
        <source>1 second</source>
        <translation>1초</translation>
    </message>
    <message>
        <source>about %1 hours</source>
        <translation>약 %1시간</translation>
    </message>
    <message>
        <source>about one hour</source>
        <translation>약 1시간</translation>
    </message>
</context>
</TS>
