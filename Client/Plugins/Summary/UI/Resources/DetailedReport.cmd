@ECHO OFF
REM Collects network diagnostics into a text file for the diagnostics report.
REM %1: the output file, used as given (quotes included); %2: the target host.
SETLOCAL
SET OUTPUT=%1
SET TARGET=%~2
IF "%TARGET%"=="" SET TARGET=www.example.com
SET PROBE=www.example.org

SET OEMCP=
FOR /F "tokens=3" %%A IN ('reg query HKLM\SYSTEM\CurrentControlSet\Control\Nls\CodePage /v OEMCP ^| FIND "OEMCP"') DO SET OEMCP=%%A

DEL /F /Q %OUTPUT% >NUL 2>&1
IF EXIST %OUTPUT% EXIT /B 1

SET NETCMD="%~dp0netcmd.cmd"
> %NETCMD% ECHO @ECHO OFF
>> %NETCMD% ECHO ECHO.^>^>%OUTPUT%
>> %NETCMD% ECHO ECHO *******************************************************^>^>%OUTPUT%
>> %NETCMD% ECHO ECHO ** %%1. command: %%~2^>^>%OUTPUT%
>> %NETCMD% ECHO ECHO *******************************************************^>^>%OUTPUT%
>> %NETCMD% ECHO ECHO Collect: %%~2
>> %NETCMD% ECHO %%~2 ^>^>%OUTPUT% 2^>^&1

ECHO *Information collecting
IF NOT "%OEMCP%"=="" CHCP %OEMCP% >NUL

CALL %NETCMD% 1 "netsh int ip show int"
CALL %NETCMD% 2 "netsh winhttp show proxy"
CALL %NETCMD% 3 "ping %PROBE% -f -l 1472 -n 2 -w 200"
CALL %NETCMD% 4 "ping %PROBE%"
CALL %NETCMD% 5 "ping %TARGET% -f -l 1372 -n 10 -w 400"
CALL %NETCMD% 6 "tracert -d -w 400 -h 20 %TARGET%"
CALL %NETCMD% 7 "tracert -d -w 400 -h 20 %PROBE%"
CALL %NETCMD% 8 "nslookup -d %TARGET%"
CALL %NETCMD% 9 "nslookup -d %PROBE%"
CALL %NETCMD% 10 "systeminfo"
CALL %NETCMD% 11 "ipconfig /all"
CALL %NETCMD% 12 "route print"
ENDLOCAL
